#include "ReconstructCommand.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "DisplayCheck.h"
#include "Error.h"
#include "FlatDarkCorrection.h"
#include "PreparedSamples.h"
#include "OutputSet.h"
#include "ProgressBar.h"
#include "Reconstructor.h"
#include "RtkGeometryFile.h"
#include "RtkVolumeGrid.h"
#include "SampleCheck.h"
#include "ScanWeightingSummary.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

// The files of a folder, a pattern or one file, and the data files their headers name.
void AddInputs(OutputSet& outputs, const ProjectionFolder& files) {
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
  if (cone) {
    c.add_option("--blocks", blocks_, "reconstruct the volume in this many blocks of ceil(Z / blocks) slices (less graphics memory, each projection filtered once per block)")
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

void ReconstructCommand::Run() {
  ReconstructionSetup s;
  const bool rtk = !rtkGeometry_.empty();
  const bool flat = !flat_.empty();
  if (rtk && geometry_.Given())
    throw Error("--rtk-geometry gives the whole geometry; leave out --geometry and the geometry flags");
  if (rtk && grid_.Given())
    throw Error("with --rtk-geometry the volume is placed in RTK's frame by --dimension, --spacing and --origin, not --size and --fov");
  if (!rtk && (!dimension_.empty() || !spacing_.empty() || !origin_.empty()))
    throw Error("--dimension, --spacing and --origin place the volume in RTK's frame: they need --rtk-geometry");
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
  StackFiles::CheckWritable(output_, compress_);

  const auto raw = raw_.Resolve();
  // Folders, patterns and single image files are read frame by frame; raw files whole.
  std::optional<ProjectionFolder> files;
  if (!raw) files = ProjectionFolder::Open(input_, ProjectionFolder::IsFolderOrPattern(input_));
  const std::array<long long, 3> size =
      raw ? std::array<long long, 3>{raw->nx, raw->ny, raw->nz}
          : std::array<long long, 3>{files->Width(), files->Height(), files->Frames()};
  std::optional<RtkVolumeGrid> rtkGrid;
  if (rtk) {
    if (!files) throw Error(input_ + ": RTK projections must be MetaImage files, not raw");
    rtkGrid = RtkVolumeGrid::FromOptions(dimension_, spacing_, origin_);
    rtkGrid->SetUp(s, *files, input_, rtkGeometry_);
    scanOptions_.Apply(s.geometry.options);
  } else {
    ResolveScan(s, beam_, geometry_, scanOptions_, grid_, size, files ? &*files : nullptr, input_);
  }
  s.Validate();
  pictures_.Check(s.OutputSlices());
  const ElementType inputType = flat ? ElementType::Float32 : raw ? raw->type : files->Type();
  const std::uint64_t inputBytes = SampleStack::ByteCount(inputType, size[0], size[1], size[2]);
  SystemMemory::Require(s.HostBytes(inputBytes, intensity_ && !flat), "this reconstruction");

  // Every output is checked and its file created before the work starts, and
  // none may replace a file the command reads.
  OutputSet outputs;
  if (files)
    AddInputs(outputs, *files);
  else
    for (const std::string& f : StackFiles::InputFiles(input_, raw)) outputs.AddInput(f);
  if (!emptyScan_.empty())
    for (const std::string& f : StackFiles::InputFiles(emptyScan_, std::nullopt)) outputs.AddInput(f);
  std::vector<std::pair<std::string, ProjectionFolder>> fields;
  if (flat) fields.emplace_back("flat field (" + flat_ + ")", ProjectionFolder::Open(flat_, false));
  if (!dark_.empty()) fields.emplace_back("dark field (" + dark_ + ")", ProjectionFolder::Open(dark_, false));
  for (const auto& [what, frames] : fields) {
    AddInputs(outputs, frames);
    if (files) RequireApart(*files, "scan (" + input_ + ")", frames, what);
  }
  if (fields.size() == 2) RequireApart(fields[0].second, fields[0].first, fields[1].second, fields[1].first);
  if (!geometry_.File().empty()) outputs.AddInput(geometry_.File());
  if (rtk) outputs.AddInput(rtkGeometry_);
  StackOutput volume(outputs, output_, compress_);
  AtomicOutputFile* rtkGeometryFile = writeRtkGeometry_.empty() ? nullptr : &outputs.Add(writeRtkGeometry_);
  pictures_.Reserve(outputs, s.OutputSlices());
  DisplayCheck::Require();

  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  UnusableSamples unusable;
  SampleStack data = ReadData(files, raw, s, unusable);
  if (rtk) RtkGeometryFile::TurnFrames(data);

  ProgressBar bar(std::string(beam_ == Beam::Fan ? "fbp " : "fdk ") + FilterKindName(s.filter),
                  ProgressBar::ShouldShow(quiet_, progress_));
  const ReconstructionResult result = Reconstructor::Run(s, data, bar);
  if (rtkGrid) {
    volume.Write(rtkGrid->ToRtkVolume(result.volume),
                 "RTK's frame: X fastest, then Y (the rotation axis), then Z; made by " + s.FilterName());
  } else {
    volume.Write(result.volume, "rows run from y min upwards, slices from z min; made by " + s.FilterName());
  }
  if (rtkGeometryFile) {
    const DetectorPlacement placement =
        rtk ? files->Placement() : RtkGeometryFile::CentredPlacement(s.geometry, s.detectorColumns, s.detectorRows);
    RtkGeometryFile::Save(RtkGeometryFile::FromScanGeometry(s.geometry, s.detectorColumns, s.detectorRows,
                                                            s.projections, placement),
                          *rtkGeometryFile);
  }
  const auto pictures = pictures_.Write(result.volume);
  outputs.CommitAll();
  if (!quiet_) {
    std::printf("%s %s (%s): %d x %d x %d voxels from %d projections of %d x %d, %.3f s, %.3g voxel updates/s\n",
                beam_ == Beam::Fan ? "fbp" : "fdk", FilterKindName(s.filter), s.FilterName().c_str(), s.width,
                s.height, s.OutputSlices(), s.projections, s.detectorColumns,
                beam_ == Beam::Fan ? s.dataSlices : s.detectorRows, result.seconds,
                s.VoxelUpdates() / result.seconds);
    std::printf("%s", AppliedScanWeighting(s).c_str());
    if (unusable.count > 0) {
      std::printf("repaired %zu unusable %s from %s row neighbours\n", unusable.count,
                  unusable.count == 1 ? "sample" : "samples", unusable.count == 1 ? "its" : "their");
    }
    std::printf("wrote %s", output_.c_str());
    if (!writeRtkGeometry_.empty()) std::printf(", %s", writeRtkGeometry_.c_str());
    for (const auto& p : pictures) std::printf(", %s", p.c_str());
    std::printf("\n");
  }
}

}  // namespace tomorecon

namespace tomorecon {

SampleStack ReconstructCommand::ReadData(const std::optional<ProjectionFolder>& files,
                                         const std::optional<RawLayout>& raw, const ReconstructionSetup& s,
                                         UnusableSamples& unusable) const {
  PreparedSamples::Options preparation;
  preparation.intensity = intensity_;
  preparation.emptyLevel = emptyLevel_;
  preparation.repairUnusable = repair_;
  preparation.name = input_;
  const int frameWidth = s.detectorColumns;
  const int frameHeight = beam_ == Beam::Fan ? s.projections : s.detectorRows;
  if (!flat_.empty()) {
    const FlatDarkCorrection correction = FlatDarkCorrection::Load(flat_, dark_, frameWidth, frameHeight, strict_);
    if (correction.DeadPixels() > 0)
      std::fprintf(stderr, "tomorecon: %s; filled from their row neighbours\n", correction.DeadPixelReport().c_str());
    if (!files) {
      SampleStack counts = StackFiles::Read(input_, raw);
      preparation.flat = &correction;
      PreparedSamples samples(s, counts, preparation, &counts);
      unusable.count = samples.Repaired();
      return samples.Take(std::move(counts));
    }
    // One frame of counts at a time, converted straight into the filter's input.
    SampleStack out(ElementType::Float32, frameWidth, frameHeight, files->Frames());
    out.dims = out.Nz() == 1 ? 2 : 3;
    float* lineIntegrals = reinterpret_cast<float*>(out.Bytes());
    const std::size_t frame = out.SliceCount();
    const RowRange rows = RowRange::All(frameHeight);
    std::vector<unsigned char> counts(frame * Info(files->Type()).size);
    files->Read(rows, {[&](int) { return counts.data(); },
                       [&](int k) {
                         correction.ToLineIntegrals(counts.data(), files->Type(), rows,
                                                    lineIntegrals + frame * static_cast<std::size_t>(k));
                       }});
    unusable.count = PreparedSamples::CheckFlatCorrected(out, s, preparation);
    return out;
  }
  SampleStack data = files && ProjectionFolder::IsFolderOrPattern(input_) ? files->ReadAll() : StackFiles::Read(input_, raw);
  std::optional<SampleStack> empty;
  if (intensity_ && !emptyScan_.empty()) empty = StackFiles::Read(emptyScan_, std::nullopt);
  if (empty) preparation.emptyScan = SampleView(*empty);
  PreparedSamples samples(s, data, preparation, &data);
  unusable.count = samples.Repaired();
  return samples.Take(std::move(data));
}

}  // namespace tomorecon
