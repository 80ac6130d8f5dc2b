#ifndef tomoRayScatter_h
#define tomoRayScatter_h

#include <vector>

#include "tomoProjectionGeometry.h"
#include "tomoVoxelGrid.h"

// The exact transpose of the GPU ray integrals (tomoRayProjector::Project):
// every detector pixel's value is scattered along its ray at the same sample
// points, with the same step and the same trilinear weights (clamped to the
// edge at the volume's faces) that the forward program gathers with, slab by
// slab as the forward projector cuts the volume (`slabSlices` slices each).
// The arithmetic follows the program's single precision, so that the pair
// differs only by rounding.  `projections` are in the engine's layout (view
// after view; with a list, the listed views' images in its order); `volume`
// (grid.Size() floats) is overwritten.  Runs on `workers` threads, each
// summing a share of the views into a volume of its own; the shares are added
// in a fixed order, so the result does not depend on the timing.
void tomoRayScatter(const tomoProjectionGeometry& views, const tomoVoxelGrid& grid, int slabSlices,
                    const float* projections, float* volume, const std::vector<int>& list, int workers);

#endif
