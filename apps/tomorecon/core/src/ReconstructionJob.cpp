#include "ReconstructionJob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "DisplayCheck.h"
#include "EngineOption.h"
#include "CheckedSize.h"
#include "Error.h"
#include "FlatDarkCorrection.h"
#include "PreparedSamples.h"
#include "OutputSet.h"
#include "PhantomJob.h"
#include "PrintableText.h"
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
#include "tomoGlContextProvider.h"
#include "tomoGpuEngineChoice.h"

namespace tomorecon {

namespace {
// --renderers N: a whole number of renderers, 1 to 64.
int ParseRendererCount(const std::string& text) {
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

void ReconstructionJob::Run() { RunHere(Prepare()); }

ReconstructionSetup ReconstructionJob::Prepare() {
  ReconstructionSetup s;
  const bool rtk = !request_.rtkGeometry.empty();
  const bool flat = !request_.flat.empty();
  if (rtk && request_.geometry.Given())
    throw Error("--rtk-geometry gives the whole geometry; leave out --geometry and the geometry flags");
  if (rtk && request_.grid.Given())
    throw Error(
        "with --rtk-geometry the volume is placed in RTK's frame by --dimension, --spacing and --origin, not "
        "--size and --fov");
  RtkVolumeGrid::CheckOptions(request_.rtkGeometry, request_.raw.Given(), request_.input, request_.dimension,
                              request_.spacing, request_.origin);
  if (flat && (request_.emptyLevelOption->count() > 0 || !request_.emptyScan.empty()))
    throw Error("--flat gives the empty scan; leave out --empty-level and --empty-scan");
  if (!request_.dark.empty() && !flat) throw Error("--dark needs --flat");
  if (request_.strict && !flat) throw Error("--strict is about the dead pixels of --flat");
  if (!flat && request_.intensity && request_.emptyLevelOption->count() == 0 && request_.emptyScan.empty())
    throw Error("--intensity needs the empty scan: --empty-level I0, --empty-scan FILE or --flat");
  if (!request_.intensity && (request_.emptyLevelOption->count() > 0 || !request_.emptyScan.empty()))
    throw Error("an empty scan is only used with --intensity");
  s.filter = request_.filter == "ct" ? FilterKind::CT : FilterKind::Fast;
  s.linearInterpolation = request_.interpolation == "linear";
  s.blocks = request_.blocks;
  s.engine = EngineOption::Resolve(request_.engine).Kind;
  s.renderers = request_.renderers == "auto" ? 0 : ParseRendererCount(request_.renderers);
  s.projectionMemory =
      request_.memory == "auto" ? -1 : static_cast<long long>(ParseByteCount(request_.memory, "--memory"));
  StackFiles::CheckWritable(request_.output, request_.compress);

  rawLayout_ = request_.raw.Resolve();
  const std::optional<RawLayout>& raw = rawLayout_;
  // Folders, patterns and single image files are read frame by frame; raw files whole.
  files_.reset();
  if (!raw)
    files_ = ProjectionFolder::Open(request_.input, ProjectionFolder::IsFolderOrPattern(request_.input));
  dataSize_ = raw ? std::array<long long, 3>{raw->nx, raw->ny, raw->nz}
                  : std::array<long long, 3>{files_->Width(), files_->Height(), files_->Frames()};
  rtkGrid_.reset();
  if (rtk) {
    rtkGrid_ = RtkVolumeGrid::FromOptions(request_.dimension, request_.spacing, request_.origin);
    rtkGrid_->SetUp(s, *files_, request_.input, request_.rtkGeometry);
    request_.scanOptions.Apply(s.geometry.options);
  } else {
    ResolveScan(s, beam_, request_.geometry, request_.scanOptions, request_.grid, dataSize_,
                files_ ? &*files_ : nullptr, request_.input);
  }
  if (request_.filtered)
    s.Validate();
  else
    PhantomJob::Validate(s);
  request_.pictures.Check(s.OutputSlices());
  inputType_ = flat ? ElementType::Float32 : raw ? raw->type : files_->Type();
  return s;
}

void ReconstructionJob::RequireDistributable() const {
  if (request_.compress)
    throw Error(
        "--compress: a distributed run writes every slab in place, which a compressed stream cannot take");
  if (!request_.rtkGeometry.empty())
    throw Error(
        "--rtk-geometry: a volume in RTK's frame is not made of slabs of slices; run it in one process");
}

std::uint64_t ReconstructionJob::HostBytes(const ReconstructionSetup& s,
                                           const ReconstructionPart& part) const {
  // The part's data and slices in a setup of their own sizes.
  ReconstructionSetup p = s;
  if (s.beam() == Beam::Fan) {
    p.dataSlices = part.slices.count;
  } else {
    p.detectorRows = part.rows.Count();
    p.slices = part.slices.count;
  }
  const Slab images = part.Images(s);
  const std::uint64_t inputBytes =
      SampleStack::ByteCount(inputType_, dataSize_[0], part.rows.Count(), images.count);
  return p.HostBytes(inputBytes, request_.intensity && request_.flat.empty());
}

void ReconstructionJob::AddInputs(OutputSet& outputs) const {
  if (files_)
    AddFolderInputs(outputs, *files_);
  else
    for (const std::string& f : StackFiles::InputFiles(request_.input, rawLayout_)) outputs.AddInput(f);
  if (!request_.emptyScan.empty())
    for (const std::string& f : StackFiles::InputFiles(request_.emptyScan, std::nullopt)) outputs.AddInput(f);
  std::vector<std::pair<std::string, ProjectionFolder>> fields;
  if (!request_.flat.empty())
    fields.emplace_back("flat field (" + request_.flat + ")", ProjectionFolder::Open(request_.flat, false));
  if (!request_.dark.empty())
    fields.emplace_back("dark field (" + request_.dark + ")", ProjectionFolder::Open(request_.dark, false));
  for (const auto& [what, frames] : fields) {
    AddFolderInputs(outputs, frames);
    if (files_) RequireApart(*files_, "scan (" + request_.input + ")", frames, what);
  }
  if (fields.size() == 2) RequireApart(fields[0].second, fields[0].first, fields[1].second, fields[1].first);
  if (!request_.geometry.File().empty()) outputs.AddInput(request_.geometry.File());
  if (!request_.rtkGeometry.empty()) outputs.AddInput(request_.rtkGeometry);
}

AtomicOutputFile* ReconstructionJob::ReserveRtkGeometry(OutputSet& outputs) const {
  return request_.writeRtkGeometry.empty() ? nullptr : &outputs.Add(request_.writeRtkGeometry);
}

void ReconstructionJob::WriteRtkGeometry(const ReconstructionSetup& s, AtomicOutputFile& file) const {
  const DetectorPlacement placement =
      !request_.rtkGeometry.empty()
          ? files_->Placement()
          : RtkGeometryFile::CentredPlacement(s.geometry, s.detectorColumns, s.detectorRows);
  RtkGeometryFile::Save(RtkGeometryFile::FromScanGeometry(s.geometry, s.detectorColumns, s.detectorRows,
                                                          s.projections, placement),
                        file);
}

std::string ReconstructionJob::ProgressLabel(const ReconstructionSetup& s) const {
  return std::string(beam_ == Beam::Fan ? "fbp " : "fdk ") + FilterKindName(s.filter);
}

std::string ReconstructionJob::VolumeComment(const ReconstructionSetup& s) {
  return "rows run from y min upwards, slices from z min; made by " + s.FilterName();
}

std::string ReconstructionJob::Summary(const ReconstructionSetup& s, double seconds) const {
  char line[1024];
  std::snprintf(line, sizeof line,
                "%s %s (%s): %d x %d x %d voxels from %d projections of %d x %d, %.3f s, %.3g voxel "
                "updates/s, engine %s",
                beam_ == Beam::Fan ? "fbp" : "fdk", FilterKindName(s.filter), s.FilterName().c_str(), s.width,
                s.height, s.OutputSlices(), s.projections, s.detectorColumns,
                beam_ == Beam::Fan ? s.dataSlices : s.detectorRows, seconds, s.VoxelUpdates() / seconds,
                tomoEngineThatRunsText(s.engine).c_str());
  return line;
}

std::string ReconstructionJob::WrittenFiles(const std::vector<std::string>& pictures) const {
  std::string line = "wrote " + request_.output;
  if (!request_.writeRtkGeometry.empty()) line += ", " + request_.writeRtkGeometry;
  for (const auto& p : pictures) line += ", " + p;
  return PrintableText(line);
}

std::string ReconstructionJob::RepairNote(std::size_t repaired) {
  return "repaired " + std::to_string(repaired) +
         (repaired == 1 ? " unusable sample from its" : " unusable samples from their") + " row neighbours";
}

void ReconstructionJob::ChooseRendererThreads(const ReconstructionSetup& s) {
  // Renderers asked for share the threads out.  The library's automatic
  // choice adds a second renderer only where a slice's tiles keep at most half
  // of one renderer's threads busy, so each keeps that count; it is made after
  // this (finding the displays starts the driver, which reads the count once).
  // The driver is not asked here whether it runs the layered engine: that
  // would start it before the count is set.  One that does not draws with
  // one renderer, the count split for those asked for.
  const bool asked = s.beam() == Beam::Cone && s.renderers > 1 &&
                     (s.engine == tomoGpuEngineKind::Layered || s.engine == tomoGpuEngineKind::Tiled) &&
                     tomoGlContextProvider::AllowsThreadRenderers();
  RendererThreads::Choose(s.width, s.height, asked ? s.renderers : 1);
}

void ReconstructionJob::RunHere(const ReconstructionSetup& s) {
  const ReconstructionPart whole = ReconstructionPart::Whole(s);
  SystemMemory::Require(HostBytes(s, whole), "this reconstruction");

  // Every output is checked and its file created before the work starts, and
  // none may replace a file the command reads.
  OutputSet outputs;
  AddInputs(outputs);
  StackOutput volume(outputs, request_.output, request_.compress);
  AtomicOutputFile* rtkGeometryFile = ReserveRtkGeometry(outputs);
  request_.pictures.Reserve(outputs, s.OutputSlices());
  ChooseRendererThreads(s);
  if (s.engine != tomoGpuEngineKind::Native) DisplayCheck::Require();

  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  UnusableSamples unusable;
  SampleStack data = ReadData(s, whole, unusable);

  ProgressBar bar(ProgressLabel(s), ProgressBar::ShouldShow(request_.quiet, request_.progress));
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
  if (inOrder)
    volume.End();
  else
    WriteVolume(volume, result.volume, s.FilterName());
  if (rtkGeometryFile) WriteRtkGeometry(s, *rtkGeometryFile);
  const auto pictures = request_.pictures.Write(result.volume);
  outputs.CommitAll();
  if (!request_.quiet) {
    std::printf("%s\n", Summary(s, result.seconds).c_str());
    std::printf("%s", AppliedScanWeighting(s).c_str());
    if (unusable.count > 0) std::printf("%s\n", RepairNote(unusable.count).c_str());
    std::printf("%s\n", WrittenFiles(pictures).c_str());
  }
}

}  // namespace tomorecon

namespace tomorecon {

SampleStack ReconstructionJob::ReadData(const ReconstructionSetup& s, const ReconstructionPart& part,
                                        UnusableSamples& unusable) const {
  SampleStack data = ReadSamples(s, part, unusable);
  // RTK's pixel (i, j) is column NU - 1 - i and row NV - 1 - j here; a run in
  // RTK's frame reads whole projections (RequireDistributable).
  if (rtkGrid_) RtkGeometryFile::TurnFrames(data);
  return data;
}

void ReconstructionJob::WriteVolume(StackOutput& output, const SampleStack& volume,
                                    const std::string& madeBy) const {
  if (rtkGrid_)
    output.Write(rtkGrid_->ToRtkVolume(volume),
                 "RTK's frame: X fastest, then Y (the rotation axis), then Z; made by " + madeBy);
  else
    output.Write(volume, "rows run from y min upwards, slices from z min; made by " + madeBy);
}

SampleStack ReconstructionJob::FromOutputFrame(const ReconstructionSetup& s, const SampleStack& given,
                                               const std::string& name) const {
  // The output grid as the command writes it: RTK's X, Y (slices here), Z (rows here).
  const int nx = s.width, ny = rtkGrid_ ? s.OutputSlices() : s.height,
            nz = rtkGrid_ ? s.height : s.OutputSlices();
  if (given.Nx() != nx || given.Ny() != ny || given.Nz() != nz) {
    throw Error(PrintableText(name) + ": the start volume is " + std::to_string(given.Nx()) + " x " +
                std::to_string(given.Ny()) + " x " + std::to_string(given.Nz()) + ", the output grid " +
                std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz) +
                (rtkGrid_ ? " (RTK's X, Y, Z)" : ""));
  }
  return rtkGrid_ ? rtkGrid_->FromRtkVolume(given) : given;
}

SampleStack ReconstructionJob::ReadSamples(const ReconstructionSetup& s, const ReconstructionPart& part,
                                           UnusableSamples& unusable) const {
  const std::optional<ProjectionFolder>& files = files_;
  const std::optional<RawLayout>& raw = rawLayout_;
  const bool whole = part.IsWhole(s);
  const Slab images = part.Images(s);
  const RowRange rows = part.rows;
  PreparedSamples::Options preparation;
  preparation.intensity = request_.intensity;
  preparation.emptyLevel = request_.emptyLevel;
  preparation.repairUnusable = request_.repair;
  preparation.name = request_.input;
  if (!whole) preparation.part = &part;
  // Frame k of the data is frame k - images.first of the part; the others are skipped.
  auto inPart = [&](int k) { return k >= images.first && k < images.first + images.count; };
  const int frameWidth = s.detectorColumns;
  const int frameHeight = beam_ == Beam::Fan ? s.projections : s.detectorRows;
  if (!request_.flat.empty()) {
    const FlatDarkCorrection correction =
        FlatDarkCorrection::Load(request_.flat, request_.dark, frameWidth, frameHeight, request_.strict);
    if (correction.DeadPixels() > 0 && reportNotes_)
      std::fprintf(stderr, "tomorecon: %s; filled from their row neighbours\n",
                   correction.DeadPixelReport().c_str());
    if (!files) {
      SampleStack counts = whole
                               ? StackFiles::Read(request_.input, raw)
                               : StackFiles::ReadPart(request_.input, raw, images.first, images.count, rows);
      preparation.flat = &correction;
      PreparedSamples samples(s, counts, preparation, &counts);
      unusable.count = samples.Repaired();
      return samples.Take(std::move(counts));
    }
    // One frame of counts at a time, converted straight into the filter's input.
    SampleStack out(ElementType::Float32, frameWidth, rows.Count(), images.count);
    out.dims = whole && out.Nz() == 1 ? 2 : 3;
    float* lineIntegrals = reinterpret_cast<float*>(out.Bytes());
    const std::size_t frame = out.SliceCount();
    std::vector<unsigned char> counts(frame * Info(files->Type()).size);
    files->Read(rows, {[&](int k) { return inPart(k) ? counts.data() : nullptr; },
                       [&](int k) {
                         correction.ToLineIntegrals(
                             counts.data(), files->Type(), rows,
                             lineIntegrals + frame * static_cast<std::size_t>(k - images.first));
                       }});
    preparation.flat = &correction;
    unusable.count = PreparedSamples::CheckFlatCorrected(out, s, preparation);
    return out;
  }
  SampleStack data;
  if (whole) {
    data = files && ProjectionFolder::IsFolderOrPattern(request_.input)
               ? files->ReadAll()
               : StackFiles::Read(request_.input, raw);
  } else if (files) {
    data = SampleStack(files->Type(), frameWidth, rows.Count(), images.count);
    const std::size_t bandBytes = data.SliceCount() * Info(data.Type()).size;
    files->Read(rows, {[&](int k) {
                         return inPart(k)
                                    ? data.Bytes() + bandBytes * static_cast<std::size_t>(k - images.first)
                                    : nullptr;
                       },
                       {}});
  } else {
    data = StackFiles::ReadPart(request_.input, raw, images.first, images.count, rows);
  }
  std::optional<SampleStack> empty;
  if (request_.intensity && !request_.emptyScan.empty())
    empty = whole ? StackFiles::Read(request_.emptyScan, std::nullopt) : ReadEmptyScanPart(s, part);
  if (empty) preparation.emptyScan = SampleView(*empty);
  PreparedSamples samples(s, data, preparation, &data);
  unusable.count = samples.Repaired();
  return samples.Take(std::move(data));
}

SampleStack ReconstructionJob::ReadEmptyScanPart(const ReconstructionSetup& s,
                                                 const ReconstructionPart& part) const {
  // As many values as the data: the part's samples, read where the data's were.
  if (StackFiles::ReadSize(request_.emptyScan, std::nullopt) == dataSize_) {
    const Slab images = part.Images(s);
    return StackFiles::ReadPart(request_.emptyScan, std::nullopt, images.first, images.count, part.rows);
  }
  // One frame serves every frame: a cone-beam part takes its rows of it.
  SampleStack frame = StackFiles::Read(request_.emptyScan, std::nullopt);
  const std::size_t frameValues = static_cast<std::size_t>(s.detectorColumns) * s.detectorRows;
  if (beam_ == Beam::Fan || frame.Count() != frameValues)
    return frame;  // refused as a whole run refuses it, when it is no frame
  SampleStack rows(frame.Type(), s.detectorColumns, part.rows.Count(), 1);
  const std::size_t rowBytes = static_cast<std::size_t>(s.detectorColumns) * Info(frame.Type()).size;
  std::memcpy(rows.Bytes(), frame.Bytes() + rowBytes * static_cast<std::size_t>(part.rows.begin),
              rows.ByteSize());
  return rows;
}

}  // namespace tomorecon
