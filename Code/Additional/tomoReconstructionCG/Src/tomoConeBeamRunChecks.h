#ifndef tomoConeBeamRunChecks_h
#define tomoConeBeamRunChecks_h

#include <cmath>
#include <cstdint>
#include <string>

// Checks and bookkeeping shared by the two cone-beam reconstruction bodies,
// which differ only in where they read the geometry and how they backproject.

// Empty when the output grid and the block request can be reconstructed,
// otherwise the reason.  Run before anything is allocated.
template <class FovValue>
std::string tomoCheckConeBeamOutput(int nx, int ny, int nz, const FovValue fov[6], int blocks) {
  if (nx <= 0 || ny <= 0 || nz <= 0) {
    return "the output volume must have a positive size, not " + std::to_string(nx) + " x " +
           std::to_string(ny) + " x " + std::to_string(nz);
  }
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(static_cast<double>(fov[k]))) {
      return "the field of view must be finite";
    }
  }
  // The orthographic view of a slice needs an x and a y extent.
  if (fov[1] == fov[0] || fov[3] == fov[2]) {
    return "the field of view must have an x and a y extent";
  }
  if (blocks < 1) {
    return "VolumeBlockNum must be at least 1, not " + std::to_string(blocks);
  }
  return std::string();
}

#endif
