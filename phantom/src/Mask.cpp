#include "tomoPhantom/Mask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tomoPhantom {

namespace {
void CheckRange(int lo, int hi, int size, const char* what) {
  if (lo < 0 || hi > size || lo > hi)
    throw std::invalid_argument(std::string("Mask: ") + what + " range outside the grid");
}

void CheckRadius(double r) {
  if (!std::isfinite(r) || r < 0.0)
    throw std::invalid_argument("Mask: radius must be finite and not negative");
}
}  // namespace

Mask Mask::All(std::size_t size) { return Mask(std::vector<unsigned char>(size, 1)); }

Mask Mask::Circle(const Grid2D& grid, double radius) { return Disk(grid, {0.0, 0.0}, radius); }

Mask Mask::Cylinder(const Grid3D& grid, double radius) {
  grid.Validate();
  const Mask plane = Circle(grid.plane, radius);
  std::vector<unsigned char> in(grid.Size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = plane.in_[i % plane.Size()];
  return Mask(std::move(in));
}

Mask Mask::Disk(const Grid2D& grid, Vec2 c, double radius) {
  grid.Validate();
  CheckRadius(radius);
  std::vector<unsigned char> in(grid.Size());
  for (int j = 0; j < grid.height; ++j)
    for (int i = 0; i < grid.width; ++i) {
      const double dx = grid.X(i) - c.x, dy = grid.Y(j) - c.y;
      in[static_cast<std::size_t>(j) * grid.width + i] = dx * dx + dy * dy <= radius * radius;
    }
  return Mask(std::move(in));
}

Mask Mask::Ball(const Grid3D& grid, Vec3 c, double radius) {
  CheckRadius(radius);
  return AtVoxelCentres(grid, [&](double x, double y, double z) {
    const double dx = x - c.x, dy = y - c.y, dz = z - c.z;
    return dx * dx + dy * dy + dz * dz <= radius * radius;
  });
}

Mask Mask::Box(const Grid2D& grid, int i0, int i1, int j0, int j1) {
  grid.Validate();
  CheckRange(i0, i1, grid.width, "column");
  CheckRange(j0, j1, grid.height, "row");
  std::vector<unsigned char> in(grid.Size());
  for (int j = j0; j < j1; ++j)
    for (int i = i0; i < i1; ++i) in[static_cast<std::size_t>(j) * grid.width + i] = 1;
  return Mask(std::move(in));
}

Mask Mask::Box(const Grid3D& grid, int i0, int i1, int j0, int j1, int k0, int k1) {
  grid.Validate();
  CheckRange(k0, k1, grid.slices, "slice");
  const Mask plane = Box(grid.plane, i0, i1, j0, j1);
  std::vector<unsigned char> in(grid.Size());
  for (int k = k0; k < k1; ++k)
    for (std::size_t i = 0; i < plane.Size(); ++i) in[k * plane.Size() + i] = plane.in_[i];
  return Mask(std::move(in));
}

Mask Mask::Slab(const Grid3D& grid, int k0, int k1) {
  return Box(grid, 0, grid.plane.width, 0, grid.plane.height, k0, k1);
}

// In the frame turned by the angle, a voxel at distance r from the axis lies
// on the circle x'^2 + y'^2 = r^2 and meets the detector at
// u = D y' / (R + x'), v = D z / (R + x').  Around the circle |u| rises to
// D r / sqrt(R^2 - r^2) (the ray tangent to the circle), and v runs between
// D z / (R + r) and D z / (R - r).  All of these must lie on the detector.
Mask Mask::ConeBeamFieldOfView(const Grid3D& grid, const ConeBeamGeometry& geometry) {
  geometry.Validate();
  const double R = geometry.sourceToCenter, D = geometry.sourceToDetector;
  const double uLow =
      (geometry.columnOffset - geometry.columns / 2.0) * geometry.detectorWidth / geometry.columns;
  const double uHigh =
      (geometry.columnOffset + geometry.columns / 2.0) * geometry.detectorWidth / geometry.columns;
  const double vLow = (geometry.rowOffset - geometry.rows / 2.0) * geometry.detectorHeight / geometry.rows;
  const double vHigh = (geometry.rowOffset + geometry.rows / 2.0) * geometry.detectorHeight / geometry.rows;
  return AtVoxelCentres(grid, [&](double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y);
    if (r >= R) return false;
    const double u = D * r / std::sqrt(R * R - r * r);
    const double vNear = D * z / (R - r), vFar = D * z / (R + r);
    return -u >= uLow && u <= uHigh && std::min(vNear, vFar) >= vLow && std::max(vNear, vFar) <= vHigh;
  });
}

Mask Mask::operator&(const Mask& other) const {
  if (other.Size() != Size()) throw std::invalid_argument("Mask: sizes differ");
  std::vector<unsigned char> in(Size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = in_[i] && other.in_[i];
  return Mask(std::move(in));
}

std::size_t Mask::Count() const {
  std::size_t n = 0;
  for (unsigned char v : in_) n += v != 0;
  return n;
}

}  // namespace tomoPhantom
