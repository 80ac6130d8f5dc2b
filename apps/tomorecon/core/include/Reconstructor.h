#pragma once

#include <array>
#include <functional>

#include "MetaImageWriter.h"
#include "ProgressSink.h"
#include "ReconstructionPart.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SampleView.h"

namespace tomorecon {

struct ReconstructionResult {
  SampleStack volume;  // float, rows from y min upwards, spacing and origin from the field of view
  // From the start until the filter had finished; with a SlicesReady, the
  // wait for its last slices after that apart.
  double seconds = 0.0;
  double readyWaitSeconds = 0.0;
  const void* inputSamples = nullptr;  // where the filter read its samples
};

// Runs one of the library's four filters on line integrals of any element
// type, the data laid out as ReconstructionSetup describes, and returns the
// volume in one convention whichever filter made it: the fast cone-beam filter
// delivers its rows from y max downwards, so they are flipped.
class Reconstructor {
 public:
  // Takes slices first to first + count - 1 of the volume (counted in the
  // run's own slices), final: rows from y min upwards.  It runs on a thread of
  // its own, for one consecutive range after the other until every slice has
  // come, each range as soon as the filter has finished it: a cone-beam block
  // while the next block reconstructs, everything else at the end.  An error
  // it throws fails the run.
  using SlicesReady = std::function<void(const SampleStack& volume, int first, int count)>;

  // The setup must have passed Validate().  The samples are read in place.
  // Throws Error when the filter fails (with the library's reason), returns
  // voxels that are not finite, or was stopped by the progress sink; the
  // slices handed to `ready` until then are not a result.
  static ReconstructionResult Run(const ReconstructionSetup& setup, const SampleView& lineIntegrals,
                                  ProgressSink& progress, const SlicesReady& ready = {});
  // Only `part` of the volume, from the part's data (ReconstructionPart): its
  // slices, bit-identical to the same slices of the whole volume, placed
  // where they lie in it.
  static ReconstructionResult Run(const ReconstructionSetup& setup, const ReconstructionPart& part,
                                  const SampleView& lineIntegrals, ProgressSink& progress,
                                  const SlicesReady& ready = {});

  // Rows come from y max downwards for this filter.
  static bool DeliversRowsFromYMax(const ReconstructionSetup& setup);
  // Spacing and origin (centre of voxel 0) of the output grid.
  struct Placement {
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    int dims = 3;
  };
  static Placement OutputPlacement(const ReconstructionSetup& setup);
  // The whole volume's file layout: float, placed as above.
  static MetaImageWriter::Layout OutputLayout(const ReconstructionSetup& setup);
  static void PlaceOutput(const ReconstructionSetup& setup, SampleStack& volume);
};

}  // namespace tomorecon
