#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "OutputSet.h"
#include "ProjectionFolder.h"
#include "ReconstructionPart.h"
#include "ReconstructionRequest.h"
#include "ReconstructionSetup.h"
#include "RtkVolumeGrid.h"
#include "SampleCheck.h"
#include "StackOutput.h"

namespace tomorecon {

// A reconstruction of `fbp` or `fdk`, from its request to its outputs: read
// projections, reconstruct with one of the library's filters, write the
// volume (and pictures), print a summary.  Run in one process, or by every
// process started by an MPI launcher, each making its slab of the volume
// through these steps (DistributedRun).
class ReconstructionJob {
 public:
  explicit ReconstructionJob(Beam beam) : beam_(beam) {}
  ReconstructionRequest& Request() { return request_; }
  // The whole reconstruction in this process.
  void Run();

  // The steps a distributed run shares with a run in one process.
  // The options resolved and checked against the data's header.
  ReconstructionSetup Prepare();
  // Error for what a distributed run cannot do.
  void RequireDistributable() const;
  // Processor memory for `part` (ReconstructionSetup::HostBytes of the part).
  std::uint64_t HostBytes(const ReconstructionSetup& s, const ReconstructionPart& part) const;
  // LP_NUM_THREADS for the run's renderers (RendererThreads), before the
  // first OpenGL context.
  static void ChooseRendererThreads(const ReconstructionSetup& s);
  // The files the command reads, which no output may replace.
  void AddInputs(OutputSet& outputs) const;
  // The samples the filter reads for `part` (ReconstructionPart): the input's
  // own, or line integrals, in this program's layout (RTK's projections
  // turned).  `unusable`: what the sample check found (and
  // --repair-nonfinite repaired).
  SampleStack ReadData(const ReconstructionSetup& setup, const ReconstructionPart& part,
                       UnusableSamples& unusable) const;
  // With --rtk-geometry the volume is written in RTK's frame, on RTK's grid;
  // otherwise as the filters make it (rows from y min, slices from z min).
  bool InRtkFrame() const { return rtkGrid_.has_value(); }
  // `volume` (this program's frame, the setup's grid) written whole into
  // `output`, in the frame the command writes, its comment naming `madeBy`.
  void WriteVolume(StackOutput& output, const SampleStack& volume, const std::string& madeBy) const;
  // A volume given in the frame the command writes (a start volume) in this
  // program's frame; Error naming `name` unless it has the output grid's size.
  SampleStack FromOutputFrame(const ReconstructionSetup& setup, const SampleStack& given,
                              const std::string& name) const;
  // The --write-rtk-geometry file, reserved (null when not asked for) and written.
  AtomicOutputFile* ReserveRtkGeometry(OutputSet& outputs) const;
  void WriteRtkGeometry(const ReconstructionSetup& s, AtomicOutputFile& file) const;
  // The summary's lines.
  std::string Summary(const ReconstructionSetup& s, double seconds) const;
  std::string WrittenFiles(const std::vector<std::string>& pictures) const;
  static std::string RepairNote(std::size_t repaired);
  std::string ProgressLabel(const ReconstructionSetup& s) const;
  // The comment the volume's MetaImage header carries.
  static std::string VolumeComment(const ReconstructionSetup& s);
  const std::string& Output() const { return request_.output; }
  SlicePictures& Pictures() { return request_.pictures; }
  bool Quiet() const { return request_.quiet; }
  bool ForcedProgress() const { return request_.progress; }
  // Notes on standard error (dead pixels); off on all but one process of a
  // distributed run.
  void SetReporting(bool on) { reportNotes_ = on; }

 private:
  void RunHere(const ReconstructionSetup& s);
  SampleStack ReadSamples(const ReconstructionSetup& setup, const ReconstructionPart& part,
                          UnusableSamples& unusable) const;
  SampleStack ReadEmptyScanPart(const ReconstructionSetup& s, const ReconstructionPart& part) const;

  // What Prepare() found out about the input.
  std::optional<ProjectionFolder> files_;
  std::optional<RawLayout> rawLayout_;
  std::optional<RtkVolumeGrid> rtkGrid_;
  std::array<long long, 3> dataSize_{0, 0, 0};
  ElementType inputType_ = ElementType::Float32;
  bool reportNotes_ = true;

  Beam beam_;
  ReconstructionRequest request_;
};

}  // namespace tomorecon
