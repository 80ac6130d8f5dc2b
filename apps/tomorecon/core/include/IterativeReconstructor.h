#pragma once

#include <cstdint>
#include <vector>

#include "ProgressSink.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SampleView.h"
#include "tomoIterativeReconstruction.h"

namespace tomorecon {

struct IterativeResult {
  SampleStack volume;  // float, rows from y min upwards, placed as Reconstructor places its volumes
  std::vector<double> residuals;  // ||b - A x|| after every iteration run
  double seconds = 0.0;
};

// The library's forward projector and iterative methods on a setup's scan and
// output grid: the same geometry, data layout and volume convention as the
// filters that Reconstructor drives, so a simulated scan reads back into
// fbp/fdk and an iterative volume lies where theirs does.
class IterativeReconstructor {
 public:
  // Line integrals A x of `volume` (width x height x output slices, rows
  // from y min) in the beam's data layout, float.  Throws Error when the
  // projector cannot be made (with the library's reason).
  static SampleStack Project(const ReconstructionSetup& setup, const std::vector<float>& volume);

  // Processor memory a run keeps besides the data it is given: the method's
  // vectors, the volume, a float copy of data of another type, and the
  // projector's textures (the software renderer holds them in processor memory).
  static std::uint64_t HostBytes(const ReconstructionSetup& setup, const tomoIterativeSettings& settings,
                                 bool floatData);
  // Throws Error, with the figures, when HostBytes exceeds the memory available.
  static void RequireMemory(const ReconstructionSetup& setup, const tomoIterativeSettings& settings,
                            bool floatData);

  // Runs `settings` from `start` (the grid's size) on the line integrals.
  // The progress sink gets the iteration count; a stop it requests fails the
  // run.  Throws Error for settings the library refuses, a run that does not
  // fit in memory (with the figures), or voxels that are not finite.
  static IterativeResult Run(const ReconstructionSetup& setup, const SampleView& lineIntegrals,
                             std::vector<float> start, const tomoIterativeSettings& settings,
                             ProgressSink& progress);
};

}  // namespace tomorecon
