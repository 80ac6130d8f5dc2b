/*
 * Models an ellipsoid of constant density, turned about the z axis, and measures the length of
 * lines, rays and segments inside it. Points and directions are first turned in the xy plane and
 * divided by the semi-axes, which reduces the work to a unit sphere. Intersect does this for the
 * chord methods, which then apply their own limits on t and scale by the direction's length.
 */
#include "tomoPhantom/Ellipsoid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

namespace {
constexpr double kPi = 3.14159265358979323846;

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }
double Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}  // namespace

Ellipsoid::Ellipsoid(Vec3 centre, Vec3 semiAxes, double angleDeg, double density)
    : centre_(centre), axes_(semiAxes), angleDeg_(angleDeg), density_(density) {
  // The semi-axes are divisors in Contains and Intersect, so zero must not get past this point.
  if (!PositiveFinite(axes_.x) || !PositiveFinite(axes_.y) || !PositiveFinite(axes_.z))
    throw std::invalid_argument("Ellipsoid: semi-axes must be positive and finite");
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
      !std::isfinite(angleDeg) || !std::isfinite(density))
    throw std::invalid_argument("Ellipsoid: centre, angle and density must be finite");
  const double rad = angleDeg_ * kPi / 180.0;
  cos_ = std::cos(rad);
  sin_ = std::sin(rad);
}

bool Ellipsoid::Contains(Vec3 p) const {
  const double dx = p.x - centre_.x, dy = p.y - centre_.y, dz = p.z - centre_.z;
  // The turn mixes x and y only; z needs no more than its own semi-axis. A point on the surface
  // counts as inside.
  const double u = (dx * cos_ + dy * sin_) / axes_.x;
  const double v = (-dx * sin_ + dy * cos_) / axes_.y;
  const double w = dz / axes_.z;
  return u * u + v * v + w * w <= 1.0;
}

// With semi-axes (1, 1, 2) and a line through the centre along d = (0, 0, 1), qa = 0.25, qh = 0
// and qc = -1, so t runs from -2 to 2 and the chord is 4. A false result leaves tIn and tOut
// unset, so callers must test it first.
bool Ellipsoid::Intersect(Vec3 p, Vec3 d, double& tIn, double& tOut) const {
  const double px = p.x - centre_.x, py = p.y - centre_.y, pz = p.z - centre_.z;
  // Same parameter t in the frame where the ellipsoid is the unit sphere.
  const double ox = (px * cos_ + py * sin_) / axes_.x;
  const double oy = (-px * sin_ + py * cos_) / axes_.y;
  const double oz = pz / axes_.z;
  const double ex = (d.x * cos_ + d.y * sin_) / axes_.x;
  const double ey = (-d.x * sin_ + d.y * cos_) / axes_.y;
  const double ez = d.z / axes_.z;
  const double qa = ex * ex + ey * ey + ez * ez;
  if (!(qa > 0.0)) return false;
  const double qh = ox * ex + oy * ey + oz * ez;
  const double qc = ox * ox + oy * oy + oz * oz - 1.0;
  const double disc = qh * qh - qa * qc;
  // A tangent line has disc = 0 and is treated as a miss, since its chord has no length.
  if (!(disc > 0.0)) return false;
  const double s = std::sqrt(disc);
  tIn = (-qh - s) / qa;
  tOut = (-qh + s) / qa;
  return true;
}

double Ellipsoid::LineChord(Vec3 point, Vec3 direction) const {
  double tIn, tOut;
  if (!Intersect(point, direction, tIn, tOut)) return 0.0;
  return (tOut - tIn) * Length(direction);
}

double Ellipsoid::RayChord(Vec3 origin, Vec3 direction) const {
  double tIn, tOut;
  if (!Intersect(origin, direction, tIn, tOut)) return 0.0;
  // An origin inside the ellipsoid has a negative tIn, so the length counts from the origin. If
  // the whole ellipsoid lies behind, tOut is negative and the result is 0.
  const double lo = std::max(tIn, 0.0);
  return tOut > lo ? (tOut - lo) * Length(direction) : 0.0;
}

double Ellipsoid::SegmentChord(Vec3 p0, Vec3 p1) const {
  const Vec3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  double tIn, tOut;
  if (!Intersect(p0, d, tIn, tOut)) return 0.0;
  const double lo = std::max(tIn, 0.0), hi = std::min(tOut, 1.0);
  return hi > lo ? (hi - lo) * Length(d) : 0.0;
}

Ellipsoid Ellipsoid::Scaled(double factor) const {
  if (!PositiveFinite(factor)) throw std::invalid_argument("Ellipsoid: scale factor must be positive");
  return Ellipsoid({centre_.x * factor, centre_.y * factor, centre_.z * factor},
                   {axes_.x * factor, axes_.y * factor, axes_.z * factor}, angleDeg_, density_);
}

}  // namespace tomoPhantom
