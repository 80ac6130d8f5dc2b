#include "ReconstructCommand.h"

#include <cstdio>

#include "DisplayCheck.h"
#include "Error.h"
#include "PreparedSamples.h"
#include "ProgressBar.h"
#include "Reconstructor.h"
#include "StackFiles.h"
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
  const std::uint64_t inputBytes =
      SampleStack::ByteCount(raw ? raw->type : ElementType::Float64, size[0], size[1], size[2]);
  SystemMemory::Require(s.HostBytes(inputBytes, intensity_), "this reconstruction");
  DisplayCheck::Require();

  SampleStack data = StackFiles::Read(input_, raw);
  std::optional<SampleStack> empty;
  if (intensity_ && !emptyScan_.empty()) empty = StackFiles::Read(emptyScan_, std::nullopt);
  PreparedSamples::Options preparation;
  preparation.intensity = intensity_;
  preparation.emptyLevel = emptyLevel_;
  if (empty) preparation.emptyScan = SampleView(*empty);
  preparation.repairUnusable = repair_;
  preparation.name = input_;
  const PreparedSamples samples(s, data, preparation, &data);

  ProgressBar bar(std::string(beam_ == Beam::Fan ? "fbp " : "fdk ") + FilterKindName(s.filter),
                  ProgressBar::ShouldShow(quiet_, progress_));
  const ReconstructionResult result = Reconstructor::Run(s, samples.View(), bar);
  StackFiles::Write(output_, result.volume,
                    "rows run from y min upwards, slices from z min; made by " + s.FilterName());
  const auto pictures = pictures_.Write(result.volume);
  if (!quiet_) {
    std::printf("%s %s (%s): %d x %d x %d voxels from %d projections of %d x %d, %.3f s, %.3g voxel updates/s\n",
                beam_ == Beam::Fan ? "fbp" : "fdk", FilterKindName(s.filter), s.FilterName().c_str(), s.width,
                s.height, s.OutputSlices(), s.projections, s.detectorColumns,
                beam_ == Beam::Fan ? s.dataSlices : s.detectorRows, result.seconds,
                s.VoxelUpdates() / result.seconds);
    if (samples.Repaired() > 0) {
      std::printf("repaired %zu unusable %s from %s row neighbours\n", samples.Repaired(),
                  samples.Repaired() == 1 ? "sample" : "samples", samples.Repaired() == 1 ? "its" : "their");
    }
    std::printf("wrote %s", output_.c_str());
    for (const auto& p : pictures) std::printf(", %s", p.c_str());
    std::printf("\n");
  }
}

}  // namespace tomorecon
