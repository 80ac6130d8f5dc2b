#pragma once

#include <vector>

#include "tomoPhantom/Ellipse.h"

namespace tomoPhantom {

// A slice phantom: a list of ellipses whose densities add where they overlap.
class Phantom2D {
 public:
  Phantom2D() = default;
  explicit Phantom2D(std::vector<Ellipse> shapes) : shapes_(std::move(shapes)) {}

  void Add(const Ellipse& shape) { shapes_.push_back(shape); }
  const std::vector<Ellipse>& Shapes() const { return shapes_; }

  // Density at a point (sum over the ellipses containing it).
  double Value(Vec2 p) const;
  // Exact integral of the density along the segment p0 -> p1.
  double SegmentIntegral(Vec2 p0, Vec2 p1) const;
  // Exact integral along the whole line through `point` along `direction`.
  double LineIntegral(Vec2 point, Vec2 direction) const;
  // Exact integral along the half-line from `origin` through `through`.
  double RayIntegral(Vec2 origin, Vec2 through) const;

  // The phantom with every centre and semi-axis multiplied by `radius`: the
  // standard phantoms live in [-1, 1] and are scaled to the scan's size.
  Phantom2D Scaled(double radius) const;

 private:
  std::vector<Ellipse> shapes_;
};

}  // namespace tomoPhantom
