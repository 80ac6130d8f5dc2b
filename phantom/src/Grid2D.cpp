/*
 * Maps pixel indices to the coordinates of pixel centres; fractional indices reach points within a
 * pixel.
 */
#include "tomoPhantom/Grid2D.h"

#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

void Grid2D::Validate() const {
  if (width <= 0 || height <= 0) throw std::invalid_argument("Grid2D: width and height must be positive");
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    throw std::invalid_argument("Grid2D: field of view must be finite");
}

double Grid2D::X(double i) const { return x0 + (i + 0.5) * (x1 - x0) / width; }

// Row 0 lies next to y0 or y1 depending on rowOrder; the half-step from the edge is the same.
double Grid2D::Y(double j) const {
  const double step = (j + 0.5) * (y1 - y0) / height;
  return rowOrder == RowOrder::YMinFirst ? y0 + step : y1 - step;
}

}  // namespace tomoPhantom
