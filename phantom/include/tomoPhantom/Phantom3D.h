#pragma once

#include <vector>

#include "tomoPhantom/Ellipsoid.h"

namespace tomoPhantom {

// A volume phantom: a list of ellipsoids whose densities add where they overlap.
class Phantom3D {
 public:
  Phantom3D() = default;
  explicit Phantom3D(std::vector<Ellipsoid> shapes) : shapes_(std::move(shapes)) {}

  void Add(const Ellipsoid& shape) { shapes_.push_back(shape); }
  const std::vector<Ellipsoid>& Shapes() const { return shapes_; }

  double Value(Vec3 p) const;
  double SegmentIntegral(Vec3 p0, Vec3 p1) const;
  double LineIntegral(Vec3 point, Vec3 direction) const;
  // Exact integral along the half-line from `origin` through `through`.
  double RayIntegral(Vec3 origin, Vec3 through) const;

  Phantom3D Scaled(double radius) const;

 private:
  std::vector<Ellipsoid> shapes_;
};

}  // namespace tomoPhantom
