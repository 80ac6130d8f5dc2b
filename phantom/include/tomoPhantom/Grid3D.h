#pragma once

#include <cstddef>

#include "tomoPhantom/Grid2D.h"

namespace tomoPhantom {

// An output volume: slices of `plane` stacked along z, slice k at
// z = z0 + (k + 0.5)(z1 - z0)/slices, voxel (i, j, k) at offset
// k * width * height + j * width + i.
struct Grid3D {
  Grid2D plane;
  double z0 = -1.0, z1 = 1.0;
  int slices = 0;

  void Validate() const;
  std::size_t Size() const { return plane.Size() * static_cast<std::size_t>(slices); }

  double Z(double k) const;
};

}  // namespace tomoPhantom
