/*
 * Treats a phantom as a sum of ellipses: point values and path integrals add up density times
 * membership or chord length, so overlapping shapes accumulate and negative densities carve out.
 */
#include "tomoPhantom/Phantom2D.h"

namespace tomoPhantom {

double Phantom2D::Value(Vec2 p) const {
  double sum = 0.0;
  for (const Ellipse& s : shapes_)
    if (s.Contains(p)) sum += s.Density();
  return sum;
}

double Phantom2D::SegmentIntegral(Vec2 p0, Vec2 p1) const {
  double sum = 0.0;
  for (const Ellipse& s : shapes_) sum += s.Density() * s.SegmentChord(p0, p1);
  return sum;
}

double Phantom2D::LineIntegral(Vec2 point, Vec2 direction) const {
  double sum = 0.0;
  for (const Ellipse& s : shapes_) sum += s.Density() * s.LineChord(point, direction);
  return sum;
}

// The second point only sets the direction; the ray goes on beyond it, unlike in SegmentIntegral.
double Phantom2D::RayIntegral(Vec2 origin, Vec2 through) const {
  const Vec2 direction{through.x - origin.x, through.y - origin.y};
  double sum = 0.0;
  for (const Ellipse& s : shapes_) sum += s.Density() * s.RayChord(origin, direction);
  return sum;
}

// Centres and semi-axes are both multiplied by radius, about the origin.
Phantom2D Phantom2D::Scaled(double radius) const {
  std::vector<Ellipse> scaled;
  scaled.reserve(shapes_.size());
  for (const Ellipse& s : shapes_) scaled.push_back(s.Scaled(radius));
  return Phantom2D(std::move(scaled));
}

}  // namespace tomoPhantom
