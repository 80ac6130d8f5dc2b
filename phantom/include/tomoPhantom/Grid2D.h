#pragma once

#include <cstddef>

#include "tomoPhantom/RowOrder.h"

namespace tomoPhantom {

// An output slice: field of view [x0, x1] x [y0, y1] sampled by width x height
// pixels, pixel (i, j) at offset j * width + i.
struct Grid2D {
  double x0 = -1.0, x1 = 1.0, y0 = -1.0, y1 = 1.0;
  int width = 0, height = 0;
  RowOrder rowOrder = RowOrder::YMinFirst;

  void Validate() const;
  std::size_t Size() const { return static_cast<std::size_t>(width) * height; }

  // Centre of column i and of row j (row order applied).
  double X(double i) const;
  double Y(double j) const;
};

}  // namespace tomoPhantom
