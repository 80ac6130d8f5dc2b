#include "SlabPlan.h"

namespace tomorecon {

Slab SlabPlan::Of(int slices, int ranks, int rank) {
  Slab slab;
  if (slices < 1 || ranks < 1 || rank < 0 || rank >= ranks) return slab;
  const int base = slices / ranks;
  const int extra = slices % ranks;
  slab.count = base + (rank < extra ? 1 : 0);
  slab.first = rank * base + (rank < extra ? rank : extra);
  return slab;
}

}  // namespace tomorecon
