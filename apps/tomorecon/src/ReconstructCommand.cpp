#include "ReconstructCommand.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DisplayCheck.h"
#include "DistributedRun.h"
#include "Error.h"
#include "IntensityConversion.h"
#include "MpiWorld.h"
#include "OutputSet.h"
#include "ProgressBar.h"
#include "Reconstructor.h"
#include "SampleCheck.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "SystemMemory.h"

namespace tomorecon {

ReconstructCommand::ReconstructCommand(CLI::App& parent, Beam beam) : beam_(beam) {
  const bool cone = beam == Beam::Cone;
  command_ = parent.add_subcommand(
      cone ? "fdk" : "fbp",
      cone ? "cone-beam FDK reconstruction; data: columns x rows x projections"
           : "fan-beam filtered backprojection; data: channels x projections x slices");
  CLI::App& c = *command_;
  c.add_option("input", input_, "projections: .mha, .mhd, .tif/.tiff stack, or raw with --raw-size")->required();
  c.add_option("-o,--output", output_, "output volume: .mha, .mhd or .tif")->required();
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
  c.add_flag("--repair-nonfinite", repair_,
             "replace samples that are NaN, infinite or too large to filter by linear interpolation between the "
             "nearest usable samples of their detector row (default: refuse such data)");
  c.add_flag("-q,--quiet", quiet_, "no progress bar and no summary");
  c.add_flag("--progress", progress_, "show the progress bar even when standard error is not a terminal");
  geometry_.Add(c, cone);
  grid_.Add(c, cone);
  raw_.Add(c);
  pictures_.Add(c);
  c.callback([this] { Run(); });
}

void ReconstructCommand::Run() {
  if (MpiWorld::Launched()) {
    DistributedRun(*this).Run();
    return;
  }
  RunHere(Prepare());
}

ReconstructionSetup ReconstructCommand::Prepare() {
  ReconstructionSetup s;
  s.geometry = geometry_.Require(beam_);
  s.filter = filter_ == "ct" ? FilterKind::CT : FilterKind::Fast;
  s.linearInterpolation = interpolation_ == "linear";
  s.blocks = blocks_;
  if (intensity_ && emptyLevelOption_->count() == 0 && emptyScan_.empty())
    throw Error("--intensity needs the empty scan: --empty-level I0 or --empty-scan FILE");
  if (!intensity_ && (emptyLevelOption_->count() > 0 || !emptyScan_.empty()))
    throw Error("an empty scan is only used with --intensity");
  StackFiles::CheckWritable(output_);

  const auto raw = raw_.Resolve();
  const auto size = raw ? std::array<long long, 3>{raw->nx, raw->ny, raw->nz} : StackFiles::ReadSize(input_, raw);
  try {
    s.SetDataSize(size);
  } catch (const Error& e) {
    throw Error(input_ + ": " + e.what());
  }
  grid_.Resolve(s);
  s.Validate();
  pictures_.Check(s.OutputSlices());
  // The widest element type, where the header has not said.
  inputType_ = raw ? raw->type : ElementType::Float64;
  return s;
}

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
  const std::uint64_t inputBytes = SampleStack::ByteCount(inputType_, s.detectorColumns, part.rows.Count(), images.count);
  return p.HostBytes(inputBytes, intensity_);
}

void ReconstructCommand::AddInputs(OutputSet& outputs) const {
  const auto raw = raw_.Resolve();
  for (const std::string& f : StackFiles::InputFiles(input_, raw)) outputs.AddInput(f);
  if (!emptyScan_.empty())
    for (const std::string& f : StackFiles::InputFiles(emptyScan_, std::nullopt)) outputs.AddInput(f);
  if (!geometry_.File().empty()) outputs.AddInput(geometry_.File());
}

SampleStack ReconstructCommand::ReadLineIntegrals(const ReconstructionSetup& s, const ReconstructionPart& part,
                                                  std::size_t& repaired) const {
  const auto raw = raw_.Resolve();
  const bool whole = part.IsWhole(s);
  const Slab images = part.Images(s);
  SampleStack data = whole ? StackFiles::Read(input_, raw) : StackFiles::ReadPart(input_, raw, images.first, images.count, part.rows);
  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  const double limit = intensity_ ? HUGE_VAL : SampleCheck::LineIntegralLimit(s);
  UnusableSamples unusable = SampleCheck::Find(data, limit);
  repaired = 0;
  if (unusable.count > 0) {
    // Named by its place in the whole data.
    unusable.first = part.WholeIndex(s, unusable.first);
    if (!repair_) throw Error(input_ + ": " + SampleCheck::Describe(unusable, limit, s));
    SampleCheck::Repair(data, limit);
    repaired = unusable.count;
  }
  if (intensity_) {
    if (!emptyScan_.empty()) {
      const SampleStack empty = whole ? StackFiles::Read(emptyScan_, std::nullopt) : ReadEmptyScanPart(s, part);
      data = IntensityConversion::ToLineIntegrals(data, empty, s.detectorColumns,
                                                  beam_ == Beam::Fan ? 1 : part.rows.Count());
    } else {
      data = IntensityConversion::ToLineIntegrals(data, emptyLevel_);
    }
  }
  return data;
}

SampleStack ReconstructCommand::ReadEmptyScanPart(const ReconstructionSetup& s, const ReconstructionPart& part) const {
  // As many values as the data: the part's samples, read where the data's were.
  if (StackFiles::ReadSize(emptyScan_, std::nullopt) == StackFiles::ReadSize(input_, raw_.Resolve())) {
    const Slab images = part.Images(s);
    return StackFiles::ReadPart(emptyScan_, std::nullopt, images.first, images.count, part.rows);
  }
  // One frame serves every frame: a cone-beam part takes its rows of it.
  SampleStack frame = StackFiles::Read(emptyScan_, std::nullopt);
  const std::size_t frameValues = static_cast<std::size_t>(s.detectorColumns) * s.detectorRows;
  if (beam_ == Beam::Fan || frame.Count() != frameValues) return frame;  // refused as in a whole run when it is no frame
  SampleStack rows(frame.Type(), s.detectorColumns, part.rows.Count(), 1);
  const std::size_t rowBytes = static_cast<std::size_t>(s.detectorColumns) * Info(frame.Type()).size;
  std::memcpy(rows.Bytes(), frame.Bytes() + rowBytes * static_cast<std::size_t>(part.rows.begin), rows.ByteSize());
  return rows;
}

std::string ReconstructCommand::ProgressLabel(const ReconstructionSetup& s) const {
  return std::string(beam_ == Beam::Fan ? "fbp " : "fdk ") + FilterKindName(s.filter);
}

std::string ReconstructCommand::VolumeComment(const ReconstructionSetup& s) {
  return "rows run from y min upwards, slices from z min; made by " + s.FilterName();
}

std::string ReconstructCommand::Summary(const ReconstructionSetup& s, double seconds) const {
  char line[512];
  std::snprintf(line, sizeof line, "%s %s (%s): %d x %d x %d voxels from %d projections of %d x %d, %.3f s, %.3g voxel updates/s",
                beam_ == Beam::Fan ? "fbp" : "fdk", FilterKindName(s.filter), s.FilterName().c_str(), s.width, s.height,
                s.OutputSlices(), s.projections, s.detectorColumns, beam_ == Beam::Fan ? s.dataSlices : s.detectorRows,
                seconds, s.VoxelUpdates() / seconds);
  return line;
}

void ReconstructCommand::RunHere(const ReconstructionSetup& s) {
  const ReconstructionPart whole = ReconstructionPart::Whole(s);
  SystemMemory::Require(HostBytes(s, whole), "this reconstruction");

  // Every output is checked and its file created before the work starts, and
  // none may replace a file the command reads.
  OutputSet outputs;
  AddInputs(outputs);
  StackOutput volume(outputs, output_);
  pictures_.Reserve(outputs, s.OutputSlices());
  DisplayCheck::Require();

  std::size_t repaired = 0;
  const SampleStack data = ReadLineIntegrals(s, whole, repaired);
  ProgressBar bar(ProgressLabel(s), ProgressBar::ShouldShow(quiet_, progress_));
  const ReconstructionResult result = Reconstructor::Run(s, data, bar);
  volume.Write(result.volume, VolumeComment(s));
  const auto pictures = pictures_.Write(result.volume);
  outputs.CommitAll();
  if (!quiet_) {
    std::printf("%s\n", Summary(s, result.seconds).c_str());
    if (repaired > 0) {
      std::printf("repaired %zu unusable %s from %s row neighbours\n", repaired,
                  repaired == 1 ? "sample" : "samples", repaired == 1 ? "its" : "their");
    }
    std::printf("wrote %s", output_.c_str());
    for (const auto& p : pictures) std::printf(", %s", p.c_str());
    std::printf("\n");
  }
}

}  // namespace tomorecon
