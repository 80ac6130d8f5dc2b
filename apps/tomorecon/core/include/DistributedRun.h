#pragma once

namespace tomorecon {

class MpiWorld;
class ReconstructionJob;

// `fbp` and `fdk` started by an MPI launcher: every process (rank) makes its
// slab of the volume's slices (SlabPlan) from only the data that slab needs
// (ReconstructionPart: a cone-beam rank's band of detector rows, a fan-beam
// rank's sinograms), with its own OpenGL context, and writes the slab into
// the one output file (SlabOutput) and the pictures of its slices.
//
// The run goes in phases (set-up, outputs, reading, reconstruction, writing,
// committing) that end with an agreement of all ranks: a failure on any rank
// ends every rank after that phase, with one message (by rank 0, naming the
// failing rank), a non-zero exit status and no output file.  Rank 0 shows
// the progress bar (of its own slab) and the summary, with each rank's times
// and peak memory.
class DistributedRun {
 public:
  explicit DistributedRun(ReconstructionJob& job) : job_(job) {}
  void Run();

 private:
  void Phases(MpiWorld& world);

  ReconstructionJob& job_;
};

}  // namespace tomorecon
