#pragma once

#include <array>

#include "ProgressSink.h"
#include "ReconstructionPart.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SampleView.h"

namespace tomorecon {

struct ReconstructionResult {
  SampleStack volume;  // float, rows from y min upwards, spacing and origin from the field of view
  double seconds = 0.0;
  const void* inputSamples = nullptr;  // where the filter read its samples
};

// Runs one of the library's four filters on line integrals of any element
// type, the data laid out as ReconstructionSetup describes, and returns the
// volume in one convention whichever filter made it: the fast cone-beam filter
// delivers its rows from y max downwards, so they are flipped.
class Reconstructor {
 public:
  // The setup must have passed Validate().  The samples are read in place.
  // Throws Error when the filter fails (with the library's reason), returns
  // voxels that are not finite, or was stopped by the progress sink.
  static ReconstructionResult Run(const ReconstructionSetup& setup, const SampleView& lineIntegrals,
                                  ProgressSink& progress);
  // Only `part` of the volume, from the part's data (ReconstructionPart): its
  // slices, bit-identical to the same slices of the whole volume, placed
  // where they lie in it.
  static ReconstructionResult Run(const ReconstructionSetup& setup, const ReconstructionPart& part,
                                  const SampleView& lineIntegrals, ProgressSink& progress);

  // Rows come from y max downwards for this filter.
  static bool DeliversRowsFromYMax(const ReconstructionSetup& setup);
  // Spacing and origin (centre of voxel 0) of the output grid.
  struct Placement {
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    int dims = 3;
  };
  static Placement OutputPlacement(const ReconstructionSetup& setup);
  static void PlaceOutput(const ReconstructionSetup& setup, SampleStack& volume);
};

}  // namespace tomorecon
