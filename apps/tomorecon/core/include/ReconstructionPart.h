#pragma once

#include "FrameRows.h"
#include "ReconstructionSetup.h"
#include "SlabPlan.h"

namespace tomorecon {

// The part of a reconstruction one process makes: slices [first, first +
// count) of the output volume, and what of the data it needs for them.  Fan
// beam: the sinograms of those slices, whole.  Cone beam: the detector rows
// the slices project onto (tomoConeBeamPart::ForSlab), of every projection.
struct ReconstructionPart {
  Slab slices;
  RowRange rows;  // of every data image: projection (cone beam) or sinogram (fan beam)

  static ReconstructionPart Whole(const ReconstructionSetup& setup);
  static ReconstructionPart ForSlab(const ReconstructionSetup& setup, Slab slab);

  bool Empty() const { return slices.count == 0; }
  bool IsWhole(const ReconstructionSetup& setup) const;
  // The data images the part reads: [first, first + count).
  Slab Images(const ReconstructionSetup& setup) const;
  // The index in the whole data of sample `index` of the part's data.
  std::size_t WholeIndex(const ReconstructionSetup& setup, std::size_t index) const;
};

}  // namespace tomorecon
