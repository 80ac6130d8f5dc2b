#pragma once

#include <vector>

#include "tomoPhantom/Grid2D.h"
#include "tomoPhantom/Grid3D.h"
#include "tomoPhantom/Phantom2D.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomoPhantom {

// The phantom sampled on an output grid, the truth a reconstruction is held
// against.  With subsamples = k each pixel (voxel) is the mean over a regular
// k x k (x k) lattice inside it instead of its centre value, which softens the
// edges the way a band-limited reconstruction does.
class Rasterizer {
 public:
  static std::vector<float> Rasterize(const Phantom2D& phantom, const Grid2D& grid, int subsamples = 1);
  static std::vector<float> Rasterize(const Phantom3D& phantom, const Grid3D& grid, int subsamples = 1);
};

}  // namespace tomoPhantom
