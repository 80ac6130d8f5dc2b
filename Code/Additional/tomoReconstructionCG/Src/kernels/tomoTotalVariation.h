#ifndef tomoTotalVariation_h
#define tomoTotalVariation_h

#include <vector>

#include "tomoVoxelGrid.h"

// The isotropic total variation of a volume, sum over voxels of
// sqrt(dx^2 + dy^2 + dz^2 + eps^2) with forward differences in voxel units
// (zero across the outer faces; fan-beam stacks, whose slices are separate
// images, with `planar` leave dz out), and its gradient.
double tomoTotalVariation(const std::vector<float>& volume, const tomoVoxelGrid& grid, bool planar,
                          double eps);
void tomoTotalVariationGradient(const std::vector<float>& volume, const tomoVoxelGrid& grid, bool planar,
                                double eps, std::vector<float>& gradient);

#endif
