#pragma once

#include <cstddef>
#include <vector>

#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/Grid2D.h"
#include "tomoPhantom/Grid3D.h"
#include "tomoPhantom/Vec2.h"
#include "tomoPhantom/Vec3.h"

namespace tomoPhantom {

// The pixels (voxels) of a grid over which a metric is taken.  A pixel belongs
// to a round region when its centre does.  Index ranges are half-open.
class Mask {
 public:
  static Mask All(std::size_t size);
  // Inside the field-of-view circle of `radius` around the rotation axis.
  static Mask Circle(const Grid2D& grid, double radius);
  // The same circle in every slice.
  static Mask Cylinder(const Grid3D& grid, double radius);
  static Mask Disk(const Grid2D& grid, Vec2 centre, double radius);
  static Mask Ball(const Grid3D& grid, Vec3 centre, double radius);
  // Columns [i0, i1), rows [j0, j1) (and slices [k0, k1)); ranges must lie in the grid.
  static Mask Box(const Grid2D& grid, int i0, int i1, int j0, int j1);
  static Mask Box(const Grid3D& grid, int i0, int i1, int j0, int j1, int k0, int k1);
  // Every voxel of slices [k0, k1).
  static Mask Slab(const Grid3D& grid, int k0, int k1);
  // The voxels whose centre projects onto the detector (within its outer
  // edges) from every source position on the circle, whatever the scan's
  // angles: the part of the volume a circular cone-beam scan measures fully.
  static Mask ConeBeamFieldOfView(const Grid3D& grid, const ConeBeamGeometry& geometry);

  // The voxels whose centre (x, y, z) satisfies `inside`.
  template <class Inside>
  static Mask AtVoxelCentres(const Grid3D& grid, Inside inside) {
    grid.Validate();
    const Grid2D& g = grid.plane;
    std::vector<unsigned char> in(grid.Size());
    std::size_t n = 0;
    for (int k = 0; k < grid.slices; ++k)
      for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i, ++n) in[n] = inside(g.X(i), g.Y(j), grid.Z(k));
    return Mask(std::move(in));
  }

  // Pixels in both masks; the sizes must agree.
  Mask operator&(const Mask& other) const;

  std::size_t Size() const { return in_.size(); }
  std::size_t Count() const;
  bool operator[](std::size_t index) const { return in_[index] != 0; }

 private:
  explicit Mask(std::vector<unsigned char> in) : in_(std::move(in)) {}

  std::vector<unsigned char> in_;
};

}  // namespace tomoPhantom
