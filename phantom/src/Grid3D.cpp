/*
 * Adds evenly spaced slices to a Grid2D plane and maps a slice index to its centre, so 4 slices
 * over -1..1 start at z = -0.75.
 */
#include "tomoPhantom/Grid3D.h"

#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

void Grid3D::Validate() const {
  plane.Validate();
  if (slices <= 0) throw std::invalid_argument("Grid3D: slices must be positive");
  if (!std::isfinite(z0) || !std::isfinite(z1)) throw std::invalid_argument("Grid3D: z range must be finite");
}

double Grid3D::Z(double k) const { return z0 + (k + 0.5) * (z1 - z0) / slices; }

}  // namespace tomoPhantom
