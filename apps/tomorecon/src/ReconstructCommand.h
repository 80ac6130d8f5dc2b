#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandOptions.h"
#include "OutputSet.h"
#include "ReconstructionPart.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SlicePictures.h"

namespace tomorecon {

// `fbp` and `fdk`: read projections, reconstruct with one of the library's
// filters, write the volume (and pictures), print a summary.  Started by an
// MPI launcher, every process makes its slab of the volume (DistributedRun).
class ReconstructCommand {
 public:
  ReconstructCommand(CLI::App& parent, Beam beam);
  void Run();

  // The steps a distributed run shares with a run in one process.
  // The options resolved and checked against the data's header.
  ReconstructionSetup Prepare();
  // Processor memory for `part` (ReconstructionSetup::HostBytes of the part).
  std::uint64_t HostBytes(const ReconstructionSetup& s, const ReconstructionPart& part) const;
  // The files the command reads, which no output may replace.
  void AddInputs(OutputSet& outputs) const;
  // The part's data as line integrals: read, checked for unusable samples
  // (refused, or repaired with --repair-nonfinite, counted in `repaired`),
  // intensities converted.
  SampleStack ReadLineIntegrals(const ReconstructionSetup& s, const ReconstructionPart& part,
                                std::size_t& repaired) const;
  // "fdk fast (tomoFDKSpeedUsingGpu): W x H x Z voxels from ..., T s, R voxel updates/s".
  std::string Summary(const ReconstructionSetup& s, double seconds) const;
  std::string ProgressLabel(const ReconstructionSetup& s) const;
  // The comment the volume's MetaImage header carries.
  static std::string VolumeComment(const ReconstructionSetup& s);
  const std::string& Output() const { return output_; }
  SlicePictures& Pictures() { return pictures_; }
  bool Quiet() const { return quiet_; }
  bool ForcedProgress() const { return progress_; }

 private:
  void RunHere(const ReconstructionSetup& s);
  SampleStack ReadEmptyScanPart(const ReconstructionSetup& s, const ReconstructionPart& part) const;

  Beam beam_;
  CLI::App* command_ = nullptr;
  std::string input_, output_;
  std::string filter_ = "fast";
  std::string interpolation_ = "linear";
  int blocks_ = 1;
  bool intensity_ = false;
  double emptyLevel_ = 0.0;
  std::string emptyScan_;
  bool repair_ = false;
  bool quiet_ = false, progress_ = false;
  CLI::Option* emptyLevelOption_ = nullptr;
  GeometryOptions geometry_;
  GridOptions grid_;
  RawOptions raw_;
  SlicePictures pictures_;
  ElementType inputType_ = ElementType::Float64;
};

}  // namespace tomorecon
