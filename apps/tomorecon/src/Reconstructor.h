#pragma once

#include "ProgressSink.h"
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

  // Rows come from y max downwards for this filter.
  static bool DeliversRowsFromYMax(const ReconstructionSetup& setup);
  // Spacing and origin (centre of voxel 0) of the output grid.
  static void PlaceOutput(const ReconstructionSetup& setup, SampleStack& volume);
};

}  // namespace tomorecon
