/*
 * Treats a volume as a sum of ellipsoids, whose densities add where they overlap; integrals are
 * exact chord sums with no sampling step.
 */
#include "tomoPhantom/Phantom3D.h"

namespace tomoPhantom {

double Phantom3D::Value(Vec3 p) const {
  double sum = 0.0;
  for (const Ellipsoid& s : shapes_)
    if (s.Contains(p)) sum += s.Density();
  return sum;
}

double Phantom3D::SegmentIntegral(Vec3 p0, Vec3 p1) const {
  double sum = 0.0;
  for (const Ellipsoid& s : shapes_) sum += s.Density() * s.SegmentChord(p0, p1);
  return sum;
}

double Phantom3D::LineIntegral(Vec3 point, Vec3 direction) const {
  double sum = 0.0;
  for (const Ellipsoid& s : shapes_) sum += s.Density() * s.LineChord(point, direction);
  return sum;
}

// The direction is left unnormalised because RayChord multiplies by its length, so the distance to
// the second point does not alter the result.
double Phantom3D::RayIntegral(Vec3 origin, Vec3 through) const {
  const Vec3 direction{through.x - origin.x, through.y - origin.y, through.z - origin.z};
  double sum = 0.0;
  for (const Ellipsoid& s : shapes_) sum += s.Density() * s.RayChord(origin, direction);
  return sum;
}

// Densities stay as they are, so integrals along correspondingly scaled paths grow by radius.
Phantom3D Phantom3D::Scaled(double radius) const {
  std::vector<Ellipsoid> scaled;
  scaled.reserve(shapes_.size());
  for (const Ellipsoid& s : shapes_) scaled.push_back(s.Scaled(radius));
  return Phantom3D(std::move(scaled));
}

}  // namespace tomoPhantom
