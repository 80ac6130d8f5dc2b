#pragma once

namespace tomorecon {

// Consecutive slices [first, first + count) of a volume.
struct Slab {
  int first = 0;
  int count = 0;
};

// How the slices of a volume are shared among the processes of a distributed
// run: equal slabs of consecutive slices in rank order, the remainder one
// slice each over the first ranks.  With more ranks than slices the last
// ranks get none.
class SlabPlan {
 public:
  static Slab Of(int slices, int ranks, int rank);
};

}  // namespace tomorecon
