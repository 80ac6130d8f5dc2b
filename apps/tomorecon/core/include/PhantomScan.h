#pragma once

#include <string>

#include "PhantomChoice.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "tomoPhantom/Phantom2D.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomorecon {

// Exact projections of analytic phantoms (chord lengths, no sampling) in the
// scan geometry of a ReconstructionSetup, laid out as the reconstruction
// reads them, and the phantom rasterised on the setup's output grid.
//
// Fan beam: slice s is the plane z = z min + (s + 0.5)(z max - z min)/S of
// the field of view.  "shepp-logan" is the slice phantom in every slice,
// "shepp-logan-3d" the cut of the volume phantom at each slice's height.
class PhantomScan {
 public:
  static SampleStack Project(const PhantomChoice& phantom, const ReconstructionSetup& setup);
  static SampleStack Truth(const PhantomChoice& phantom, const ReconstructionSetup& setup,
                           int subsamples = 3);

  static tomoPhantom::Phantom2D Slice(const PhantomChoice& phantom, const ReconstructionSetup& setup,
                                      int slice);
  static tomoPhantom::Phantom3D Volume(const PhantomChoice& phantom, const ReconstructionSetup& setup);
  // The height of the centre of output slice `slice` in the field of view.
  static double SliceZ(const ReconstructionSetup& setup, int slice);
};

}  // namespace tomorecon
