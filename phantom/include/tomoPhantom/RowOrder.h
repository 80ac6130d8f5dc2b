#pragma once

namespace tomoPhantom {

// How the rows of an output slice run: the GPU read-back delivers the row at
// the lowest y first; a filter that flips its slices delivers the highest first.
enum class RowOrder {
  YMinFirst,  // row j at y = y0 + (j + 0.5)(y1 - y0)/height
  YMaxFirst,  // row j at y = y1 - (j + 0.5)(y1 - y0)/height
};

}  // namespace tomoPhantom
