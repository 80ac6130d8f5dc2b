#include "ReconstructCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "DisplayCheck.h"
#include "EngineOption.h"
#include "CheckedSize.h"
#include "DistributedRun.h"
#include "Error.h"
#include "FlatDarkCorrection.h"
#include "MpiWorld.h"
#include "PreparedSamples.h"
#include "OutputSet.h"
#include "ProgressBar.h"
#include "RendererThreads.h"
#include "Reconstructor.h"
#include "RtkGeometryFile.h"
#include "RtkVolumeGrid.h"
#include "SampleCheck.h"
#include "ScanWeightingSummary.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "SystemMemory.h"
#include "tomoConeBeamRenderers.h"

namespace tomorecon {

namespace {
// --renderers N: a whole number of renderers, 1 to 64.
int ParseRendererCount(const std::string& text) {
  // strtol stops at the first character it cannot use, so "4x" leaves end on the x and is refused.
  // A number too large for long comes back as LONG_MAX and fails the upper limit; leading spaces
  // are accepted.
  char* end = nullptr;
  const long count = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || count < 1 || count > 64)
    throw Error("--renderers must be auto or a whole number from 1 to 64, not '" + text + "'");
  return static_cast<int>(count);
}
}  // namespace
namespace {

// The files of a folder, a pattern or one file, and the data files their headers name.
void AddFolderInputs(OutputSet& outputs, const ProjectionFolder& files) {
  for (std::size_t i = 0; i < files.FileCount(); ++i)
    for (const std::string& f : StackFiles::InputFiles(files.FilePath(i), std::nullopt)) outputs.AddInput(f);
}

// A file taken as a frame of two of these (the scan, its flat field, its dark
// field; a scanner's folder often holds all three) would be averaged into a
// field, or shift every later projection's angle.
void RequireApart(const ProjectionFolder& a, const std::string& aWhat, const ProjectionFolder& b,
                  const std::string& bWhat) {
  const std::string shared = a.FileSharedWith(b);
  if (!shared.empty()) {
    throw Error(shared + " is both a frame of the " + aWhat + " and of the " + bWhat +
                "; name each one's files alone, for example by a pattern");
  }
}

}  // namespace

ReconstructCommand::ReconstructCommand(CLI::App& parent, Beam beam) : beam_(beam) {
  const bool cone = beam == Beam::Cone;
  command_ = parent.add_subcommand(
      cone ? "fdk" : "fbp",
      cone ? "cone-beam FDK reconstruction; data: columns x rows x projections"
           : "fan-beam filtered backprojection; data: channels x projections x slices");
  CLI::App& c = *command_;
  c.add_option("input", input_,
               cone ? "projections: .mha, .mhd, .tif/.tiff stack, a folder or a pattern (scan/proj_*.tif) of one "
                      "projection per file, or raw with --raw-size"
                    : "sinograms: .mha, .mhd, .tif/.tiff stack, a folder or a pattern (scan/sino_*.tif) of one "
                      "sinogram per file, or raw with --raw-size")
      ->required();
  c.add_option("-o,--output", output_, "output volume: .mha, .mhd or .tif")->required();
  c.add_flag("--compress", compress_, "write the volume as compressed MetaImage (zlib)");
  c.add_option("--filter", filter_, cone ? "fast: tomoFDKSpeedUsingGpu, ct: tomoCBFDKReconCFGPU"
                                         : "fast: tomoFbFbpSpeedUsingGpu, ct: tomoFBFBPReconCFGPU")
      ->check(CLI::IsMember({"fast", "ct"}))
      ->capture_default_str();
  c.add_option("--interpolation", interpolation_, "sampling of the projections: linear or nearest")
      ->check(CLI::IsMember({"linear", "nearest"}))
      ->capture_default_str();
  EngineOption::Add(c, engine_);
  if (cone) {
    c.add_option("--blocks", blocks_, "reconstruct the volume in this many blocks of ceil(Z / blocks) slices (less graphics memory; the filtered projections are kept for the later blocks within --memory)")
        ->capture_default_str();
    c.add_option("--renderers", renderers_,
                 "renderers drawing the slices at once, each with its own OpenGL context and rasteriser threads "
                 "(EGL, a display of its own), each a share of every block's slices: a number, or auto (two "
                 "where a slice's 64 x 64 tiles are at most half the rasteriser threads, else one); the same volume bit for bit; one with GLUT windows forced or "
                 "--engine per-slice")
        ->capture_default_str();
    c.add_option("--memory", memory_,
                 "memory the filtered projections may take so that a run in blocks filters each projection once "
                 "instead of once per block: bytes, or with K, M, G (binary) after the number; 0 filters once per "
                 "block; auto: half the memory available")
        ->capture_default_str();
  }
  c.add_flag("--intensity", intensity_, "the data are intensities, converted with ln(I0/I) against the empty scan");
  emptyLevelOption_ = c.add_option("--empty-level", emptyLevel_, "I0 as one level for every detector element");
  c.add_option("--empty-scan", emptyScan_, "I0 from a file: one frame, or one value per sample");
  c.add_option("--flat", flat_, "the data are counts: flat field (no object) FILE, FOLDER or PATTERN, averaged over "
                                "its frames; p = -ln((I - D)/(F - D)) per detector pixel");
  c.add_option("--dark", dark_, "dark field (no beam) D for --flat: FILE, FOLDER or PATTERN, averaged (default 0)");
  c.add_flag("--strict", strict_, "refuse dead pixels (flat not above dark) instead of filling them from their row");
  if (cone) {
    c.add_option("--rtk-geometry", rtkGeometry_, "RTK geometry file (RTKThreeDCircularGeometry) of projections in "
                                                "RTK's layout; the volume is written in RTK's frame");
    c.add_option("--dimension", dimension_, "with --rtk-geometry: RTK volume size X[,Y,Z] (default 256)");
    c.add_option("--spacing", spacing_, "with --rtk-geometry: RTK voxel spacing X[,Y,Z] (default 1)");
    c.add_option("--origin", origin_, "with --rtk-geometry: RTK centre of voxel 0, X[,Y,Z] (default: centred)");
    c.add_option("--write-rtk-geometry", writeRtkGeometry_,
                 "also write the scan's geometry as an RTK geometry file, for its projections in RTK's layout");
  }
  c.add_flag("--repair-nonfinite", repair_,
             "replace samples that are NaN, infinite or too large to filter by linear interpolation between the "
             "nearest usable samples of their detector row (default: refuse such data)");
  c.add_flag("-q,--quiet", quiet_, "no progress bar and no summary");
  c.add_flag("--progress", progress_, "show the progress bar even when standard error is not a terminal");
  geometry_.Add(c, cone);
  scanOptions_.Add(c);
  grid_.Add(c, cone);
  raw_.Add(c);
  pictures_.Add(c);
  c.callback([this] { Run(); });
}

// Runs as the subcommand's callback, once its options are parsed. DistributedRun receives this
// command object and takes over; in a single process the prepared setup goes straight to RunHere.
void ReconstructCommand::Run() {
  if (MpiWorld::Launched()) {
    DistributedRun(*this).Run();
    return;
  }
  RunHere(Prepare());
}

ReconstructionSetup ReconstructCommand::Prepare() {
  ReconstructionSetup s;
  const bool rtk = !rtkGeometry_.empty();
  const bool flat = !flat_.empty();
  if (rtk && geometry_.Given())
    throw Error("--rtk-geometry gives the whole geometry; leave out --geometry and the geometry flags");
  if (rtk && grid_.Given())
    throw Error("with --rtk-geometry the volume is placed in RTK's frame by --dimension, --spacing and --origin, not --size and --fov");
  RtkVolumeGrid::CheckOptions(rtkGeometry_, raw_.Given(), input_, dimension_, spacing_, origin_);
  if (flat && (emptyLevelOption_->count() > 0 || !emptyScan_.empty()))
    throw Error("--flat gives the empty scan; leave out --empty-level and --empty-scan");
  if (!dark_.empty() && !flat) throw Error("--dark needs --flat");
  if (strict_ && !flat) throw Error("--strict is about the dead pixels of --flat");
  if (!flat && intensity_ && emptyLevelOption_->count() == 0 && emptyScan_.empty())
    throw Error("--intensity needs the empty scan: --empty-level I0, --empty-scan FILE or --flat");
  if (!intensity_ && (emptyLevelOption_->count() > 0 || !emptyScan_.empty()))
    throw Error("an empty scan is only used with --intensity");
  s.filter = filter_ == "ct" ? FilterKind::CT : FilterKind::Fast;
  s.linearInterpolation = interpolation_ == "linear";
  s.blocks = blocks_;
  s.engine = EngineOption::Resolve(engine_).Kind;
  s.renderers = renderers_ == "auto" ? 0 : ParseRendererCount(renderers_);
  s.projectionMemory = memory_ == "auto" ? -1 : static_cast<long long>(ParseByteCount(memory_, "--memory"));
  StackFiles::CheckWritable(output_, compress_);

  rawLayout_ = raw_.Resolve();
  const std::optional<RawLayout>& raw = rawLayout_;
  // Folders, patterns and single image files are read frame by frame; raw files whole.
  files_.reset();
  if (!raw) files_ = ProjectionFolder::Open(input_, ProjectionFolder::IsFolderOrPattern(input_));
  dataSize_ = raw ? std::array<long long, 3>{raw->nx, raw->ny, raw->nz}
                  : std::array<long long, 3>{files_->Width(), files_->Height(), files_->Frames()};
  rtkGrid_.reset();
  if (rtk) {
    rtkGrid_ = RtkVolumeGrid::FromOptions(dimension_, spacing_, origin_);
    rtkGrid_->SetUp(s, *files_, input_, rtkGeometry_);
    scanOptions_.Apply(s.geometry.options);
  } else {
    ResolveScan(s, beam_, geometry_, scanOptions_, grid_, dataSize_, files_ ? &*files_ : nullptr, input_);
  }
  s.Validate();
  pictures_.Check(s.OutputSlices());
  inputType_ = flat ? ElementType::Float32 : raw ? raw->type : files_->Type();
  return s;
}

void ReconstructCommand::RequireDistributable() const {
  if (compress_)
    throw Error("--compress: a distributed run writes every slab in place, which a compressed stream cannot take");
  if (!rtkGeometry_.empty())
    throw Error("--rtk-geometry: a volume in RTK's frame is not made of slabs of slices; run it in one process");
}

// Estimates the host memory of one part by shrinking a copy of the setup to the part's extent and
// asking that copy. A fan-beam part is a run of data slices; a cone-beam part is a band of
// detector rows plus a run of volume slices.
std::uint64_t ReconstructCommand::HostBytes(const ReconstructionSetup& s, const ReconstructionPart& part) const {
  // The part's data and slices in a setup of their own sizes.
  ReconstructionSetup p = s;
  if (s.beam() == Beam::Fan) {
    p.dataSlices = part.slices.count;
  } else {
    p.detectorRows = part.rows.Count();
    p.slices = part.slices.count;
  }
  const Slab images = part.Images(s);
  // The input share is columns x the part's rows x its images: 1000 x 200 x 500 Float32 samples
  // come to 400,000,000 bytes.
  const std::uint64_t inputBytes = SampleStack::ByteCount(inputType_, dataSize_[0], part.rows.Count(), images.count);
  // The second argument is true only for intensities converted against an empty level or empty
  // scan; with --flat the conversion takes the other route in ReadData.
  return p.HostBytes(inputBytes, intensity_ && flat_.empty());
}

// Registers the files the run reads, including the data files that headers name, and refuses a
// file that serves two roles among scan, flat and dark field. Raw input has no file list, so there
// only the flat and dark fields are compared with each other.
void ReconstructCommand::AddInputs(OutputSet& outputs) const {
  if (files_)
    AddFolderInputs(outputs, *files_);
  else
    for (const std::string& f : StackFiles::InputFiles(input_, rawLayout_)) outputs.AddInput(f);
  if (!emptyScan_.empty())
    for (const std::string& f : StackFiles::InputFiles(emptyScan_, std::nullopt)) outputs.AddInput(f);
  // The opened fields are kept until the end of the function because they are needed twice, once
  // to register their files and once for the comparison with each other. They are opened with
  // several frames per file allowed, since the frames are averaged.
  std::vector<std::pair<std::string, ProjectionFolder>> fields;
  if (!flat_.empty()) fields.emplace_back("flat field (" + flat_ + ")", ProjectionFolder::Open(flat_, false));
  if (!dark_.empty()) fields.emplace_back("dark field (" + dark_ + ")", ProjectionFolder::Open(dark_, false));
  for (const auto& [what, frames] : fields) {
    AddFolderInputs(outputs, frames);
    if (files_) RequireApart(*files_, "scan (" + input_ + ")", frames, what);
  }
  // Two entries exist only when both fields were given; the flat field is then first and the dark
  // field second.
  if (fields.size() == 2) RequireApart(fields[0].second, fields[0].first, fields[1].second, fields[1].first);
  if (!geometry_.File().empty()) outputs.AddInput(geometry_.File());
  if (!rtkGeometry_.empty()) outputs.AddInput(rtkGeometry_);
}

// Null means no geometry file was asked for. Otherwise the pointer is the address of the entry
// that Add returned, so it must stay good while further outputs are added, and the caller must
// keep the set alive until the file is written.
AtomicOutputFile* ReconstructCommand::ReserveRtkGeometry(OutputSet& outputs) const {
  return writeRtkGeometry_.empty() ? nullptr : &outputs.Add(writeRtkGeometry_);
}

void ReconstructCommand::WriteRtkGeometry(const ReconstructionSetup& s, AtomicOutputFile& file) const {
  // Projections that came with an RTK geometry keep the placement from their own headers. For
  // others a centred detector is derived from the scan geometry, so that the saved file has a
  // placement to refer to.
  const DetectorPlacement placement = !rtkGeometry_.empty()
                                          ? files_->Placement()
                                          : RtkGeometryFile::CentredPlacement(s.geometry, s.detectorColumns, s.detectorRows);
  RtkGeometryFile::Save(
      RtkGeometryFile::FromScanGeometry(s.geometry, s.detectorColumns, s.detectorRows, s.projections, placement), file);
}

std::string ReconstructCommand::ProgressLabel(const ReconstructionSetup& s) const {
  return std::string(beam_ == Beam::Fan ? "fbp " : "fdk ") + FilterKindName(s.filter);
}

std::string ReconstructCommand::VolumeComment(const ReconstructionSetup& s) {
  return "rows run from y min upwards, slices from z min; made by " + s.FilterName();
}

std::string ReconstructCommand::Summary(const ReconstructionSetup& s, double seconds) const {
  char line[512];
  // snprintf cuts the text at the buffer's size instead of overrunning it. One fan-beam projection
  // is reported as channels x data slices, since its rows are the slices; a cone-beam one as
  // columns x rows.
  std::snprintf(line, sizeof line,
                "%s %s (%s): %d x %d x %d voxels from %d projections of %d x %d, %.3f s, %.3g voxel updates/s",
                beam_ == Beam::Fan ? "fbp" : "fdk", FilterKindName(s.filter), s.FilterName().c_str(), s.width,
                s.height, s.OutputSlices(), s.projections, s.detectorColumns,
                beam_ == Beam::Fan ? s.dataSlices : s.detectorRows, seconds, s.VoxelUpdates() / seconds);
  return line;
}

std::string ReconstructCommand::WrittenFiles(const std::vector<std::string>& pictures) const {
  std::string line = "wrote " + output_;
  if (!writeRtkGeometry_.empty()) line += ", " + writeRtkGeometry_;
  for (const auto& p : pictures) line += ", " + p;
  return line;
}

std::string ReconstructCommand::RepairNote(std::size_t repaired) {
  return "repaired " + std::to_string(repaired) + (repaired == 1 ? " unusable sample from its" : " unusable samples from their") +
         " row neighbours";
}

void ReconstructCommand::ChooseRendererThreads(const ReconstructionSetup& s) {
  // Renderers asked for share the threads out.  The library's automatic
  // choice adds a second renderer only where a slice's tiles keep at most half
  // of one renderer's threads busy, so each keeps that count; it is made after
  // this (finding the displays starts the driver, which reads the count once).
  const bool asked = s.beam() == Beam::Cone && s.renderers > 0;
  // An automatic count arrives as renderers == 0, so asked is false and the threads are chosen as
  // for one renderer.
  RendererThreads::Choose(s.width, s.height, asked ? tomoConeBeamRenderers(s.renderers, s.engine, s.width, s.height) : 1);
}

void ReconstructCommand::RunHere(const ReconstructionSetup& s) {
  const ReconstructionPart whole = ReconstructionPart::Whole(s);
  SystemMemory::Require(HostBytes(s, whole), "this reconstruction");

  // Every output is checked and its file created before the work starts, and
  // none may replace a file the command reads.
  OutputSet outputs;
  AddInputs(outputs);
  StackOutput volume(outputs, output_, compress_);
  AtomicOutputFile* rtkGeometryFile = ReserveRtkGeometry(outputs);
  pictures_.Reserve(outputs, s.OutputSlices());
  ChooseRendererThreads(s);
  if (s.engine != tomoGpuEngineKind::Native) DisplayCheck::Require();

  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  UnusableSamples unusable;
  SampleStack data = ReadData(s, whole, unusable);
  if (rtkGrid_) RtkGeometryFile::TurnFrames(data);

  ProgressBar bar(ProgressLabel(s), ProgressBar::ShouldShow(quiet_, progress_));
  // The volume is written as it comes, a block while the next one
  // reconstructs; a volume turned into RTK's frame, or compressed into one
  // stream, once it is whole.
  const bool inOrder = !rtkGrid_ && volume.WritesInOrder();
  Reconstructor::SlicesReady ready;
  if (inOrder) {
    volume.Begin(Reconstructor::OutputLayout(s), VolumeComment(s));
    ready = [&volume](const SampleStack& v, int first, int count) { volume.Append(v, first, count); };
  }
  const ReconstructionResult result = Reconstructor::Run(s, data, bar, ready);
  if (rtkGrid_) {
    volume.Write(rtkGrid_->ToRtkVolume(result.volume),
                 "RTK's frame: X fastest, then Y (the rotation axis), then Z; made by " + s.FilterName());
  } else if (inOrder) {
    volume.End();
  } else {
    volume.Write(result.volume, VolumeComment(s));
  }
  if (rtkGeometryFile) WriteRtkGeometry(s, *rtkGeometryFile);
  const auto pictures = pictures_.Write(result.volume);
  outputs.CommitAll();
  if (!quiet_) {
    std::printf("%s\n", Summary(s, result.seconds).c_str());
    std::printf("%s", AppliedScanWeighting(s).c_str());
    if (unusable.count > 0) std::printf("%s\n", RepairNote(unusable.count).c_str());
    std::printf("%s\n", WrittenFiles(pictures).c_str());
  }
}

}  // namespace tomorecon

namespace tomorecon {

// Reads one part of the scan and returns it ready for the filter, with the number of repaired
// samples in unusable. With a flat field, raw counts are loaded together and then converted, while
// image files are converted frame by frame. Without one, the samples are loaded first and
// PreparedSamples handles them, with an empty scan if one was named.
SampleStack ReconstructCommand::ReadData(const ReconstructionSetup& s, const ReconstructionPart& part,
                                         UnusableSamples& unusable) const {
  const std::optional<ProjectionFolder>& files = files_;
  const std::optional<RawLayout>& raw = rawLayout_;
  const bool whole = part.IsWhole(s);
  const Slab images = part.Images(s);
  const RowRange rows = part.rows;
  PreparedSamples::Options preparation;
  preparation.intensity = intensity_;
  preparation.emptyLevel = emptyLevel_;
  preparation.repairUnusable = repair_;
  preparation.name = input_;
  // Left unset for a whole run. The pointer refers to the caller's part, which outlives the
  // preparation.
  if (!whole) preparation.part = &part;
  // Frame k of the data is frame k - images.first of the part; the others are skipped.
  auto inPart = [&](int k) { return k >= images.first && k < images.first + images.count; };
  const int frameWidth = s.detectorColumns;
  // A fan-beam frame is a sinogram, so its height is the number of projections; a cone-beam frame
  // is one projection of detector rows.
  const int frameHeight = beam_ == Beam::Fan ? s.projections : s.detectorRows;
  if (!flat_.empty()) {
    // Loaded for the full frame even when the part covers only some rows, so the dead-pixel count
    // describes the whole detector. The row range is applied later, during conversion.
    const FlatDarkCorrection correction = FlatDarkCorrection::Load(flat_, dark_, frameWidth, frameHeight, strict_);
    if (correction.DeadPixels() > 0 && reportNotes_)
      std::fprintf(stderr, "tomorecon: %s; filled from their row neighbours\n", correction.DeadPixelReport().c_str());
    if (!files) {
      SampleStack counts = whole ? StackFiles::Read(input_, raw)
                                 : StackFiles::ReadPart(input_, raw, images.first, images.count, rows);
      preparation.flat = &correction;
      PreparedSamples samples(s, counts, preparation, &counts);
      // The count is taken before Take hands the samples over and counts is moved from.
      unusable.count = samples.Repaired();
      return samples.Take(std::move(counts));
    }
    // One frame of counts at a time, converted straight into the filter's input.
    SampleStack out(ElementType::Float32, frameWidth, rows.Count(), images.count);
    // A single image of a whole run is marked two-dimensional; a part keeps three dimensions even
    // when it holds one image.
    out.dims = whole && out.Nz() == 1 ? 2 : 3;
    // The bytes can be addressed as floats because the stack was created as Float32.
    float* lineIntegrals = reinterpret_cast<float*>(out.Bytes());
    const std::size_t frame = out.SliceCount();
    // Room for one band of counts, reused for each frame. Each frame must therefore be converted
    // before the next one is read over it.
    std::vector<unsigned char> counts(frame * Info(files->Type()).size);
    // The first callback supplies the buffer, or null to skip a frame; the second converts what
    // was read. The second must run only for frames that got a buffer, because k - images.first is
    // a valid index just for frames of the part. The casts to size_t keep the offset out of int
    // arithmetic.
    files->Read(rows, {[&](int k) { return inPart(k) ? counts.data() : nullptr; },
                       [&](int k) {
                         correction.ToLineIntegrals(counts.data(), files->Type(), rows,
                                                    lineIntegrals + frame * static_cast<std::size_t>(k - images.first));
                       }});
    // Runs after the last frame, when the line integrals of the part are complete.
    unusable.count = PreparedSamples::CheckFlatCorrected(out, s, preparation);
    return out;
  }
  SampleStack data;
  if (whole) {
    // A folder or pattern is joined into one stack by the list opened in Prepare. A single file,
    // raw or not, is read whole by StackFiles.
    data = files && ProjectionFolder::IsFolderOrPattern(input_) ? files->ReadAll() : StackFiles::Read(input_, raw);
  } else if (files) {
    data = SampleStack(files->Type(), frameWidth, rows.Count(), images.count);
    // Bytes of one image's band. With 512 columns, 100 rows and 2-byte samples it is 102,400, so
    // for a part starting at image 10 frame 12 lands at byte 204,800. Frames are read straight
    // into place without a scratch buffer.
    const std::size_t bandBytes = data.SliceCount() * Info(data.Type()).size;
    files->Read(rows, {[&](int k) {
                         return inPart(k) ? data.Bytes() + bandBytes * static_cast<std::size_t>(k - images.first) : nullptr;
                       },
                       {}});
  } else {
    data = StackFiles::ReadPart(input_, raw, images.first, images.count, rows);
  }
  // Declared out here because preparation takes only a view of it; the stack must live until the
  // samples have been prepared.
  std::optional<SampleStack> empty;
  if (intensity_ && !emptyScan_.empty())
    empty = whole ? StackFiles::Read(emptyScan_, std::nullopt) : ReadEmptyScanPart(s, part);
  if (empty) preparation.emptyScan = SampleView(*empty);
  PreparedSamples samples(s, data, preparation, &data);
  unusable.count = samples.Repaired();
  return samples.Take(std::move(data));
}

// Gives a part the I0 values that match its samples. The file may be as large as the data, and
// then the same images and rows are read from it, or it may hold one frame shared by all images.
SampleStack ReconstructCommand::ReadEmptyScanPart(const ReconstructionSetup& s, const ReconstructionPart& part) const {
  // As many values as the data: the part's samples, read where the data's were.
  if (StackFiles::ReadSize(emptyScan_, std::nullopt) == dataSize_) {
    const Slab images = part.Images(s);
    return StackFiles::ReadPart(emptyScan_, std::nullopt, images.first, images.count, part.rows);
  }
  // One frame serves every frame: a cone-beam part takes its rows of it.
  SampleStack frame = StackFiles::Read(emptyScan_, std::nullopt);
  // One operand is widened first, so the product is not computed in int.
  const std::size_t frameValues = static_cast<std::size_t>(s.detectorColumns) * s.detectorRows;
  if (beam_ == Beam::Fan || frame.Count() != frameValues) return frame;  // refused as a whole run refuses it, when it is no frame
  // Reached only for a cone-beam scan whose empty scan has exactly one full detector frame, so the
  // band copied below lies inside it as long as the part's rows are rows of the detector.
  SampleStack rows(frame.Type(), s.detectorColumns, part.rows.Count(), 1);
  const std::size_t rowBytes = static_cast<std::size_t>(s.detectorColumns) * Info(frame.Type()).size;
  // Rows are stored one after another, so the band is one contiguous copy. For 512 columns of
  // Float32 a row takes 2,048 bytes, and a part beginning at row 100 starts at byte 204,800.
  std::memcpy(rows.Bytes(), frame.Bytes() + rowBytes * static_cast<std::size_t>(part.rows.begin), rows.ByteSize());
  return rows;
}

}  // namespace tomorecon
