#include "tomoPhantom/Ellipse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

namespace {
constexpr double kPi = 3.14159265358979323846;

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }
}  // namespace

Ellipse::Ellipse(Vec2 centre, double semiAxisA, double semiAxisB, double angleDeg, double density)
    : centre_(centre), a_(semiAxisA), b_(semiAxisB), angleDeg_(angleDeg), density_(density) {
  if (!PositiveFinite(a_) || !PositiveFinite(b_))
    throw std::invalid_argument("Ellipse: semi-axes must be positive and finite");
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(angleDeg) ||
      !std::isfinite(density))
    throw std::invalid_argument("Ellipse: centre, angle and density must be finite");
  const double rad = angleDeg_ * kPi / 180.0;
  cos_ = std::cos(rad);
  sin_ = std::sin(rad);
}

bool Ellipse::Contains(Vec2 p) const {
  const double dx = p.x - centre_.x, dy = p.y - centre_.y;
  // Undo the ellipse's turn, then measure in units of the semi-axes.
  const double u = (dx * cos_ + dy * sin_) / a_;
  const double v = (-dx * sin_ + dy * cos_) / b_;
  return u * u + v * v <= 1.0;
}

bool Ellipse::Intersect(Vec2 p, Vec2 d, double& tIn, double& tOut) const {
  const double px = p.x - centre_.x, py = p.y - centre_.y;
  // In the frame where the ellipse is the unit circle the line stays a line
  // with the same parameter t, so the entry and exit solve |o + t*e|^2 = 1.
  const double ox = (px * cos_ + py * sin_) / a_;
  const double oy = (-px * sin_ + py * cos_) / b_;
  const double ex = (d.x * cos_ + d.y * sin_) / a_;
  const double ey = (-d.x * sin_ + d.y * cos_) / b_;
  const double qa = ex * ex + ey * ey;
  if (!(qa > 0.0)) return false;
  const double qh = ox * ex + oy * ey;  // half the linear coefficient
  const double qc = ox * ox + oy * oy - 1.0;
  const double disc = qh * qh - qa * qc;
  if (!(disc > 0.0)) return false;  // missed or tangent: no length
  const double s = std::sqrt(disc);
  tIn = (-qh - s) / qa;
  tOut = (-qh + s) / qa;
  return true;
}

double Ellipse::LineChord(Vec2 point, Vec2 direction) const {
  double tIn, tOut;
  if (!Intersect(point, direction, tIn, tOut)) return 0.0;
  return (tOut - tIn) * std::hypot(direction.x, direction.y);
}

double Ellipse::RayChord(Vec2 origin, Vec2 direction) const {
  double tIn, tOut;
  if (!Intersect(origin, direction, tIn, tOut)) return 0.0;
  const double lo = std::max(tIn, 0.0);
  return tOut > lo ? (tOut - lo) * std::hypot(direction.x, direction.y) : 0.0;
}

double Ellipse::SegmentChord(Vec2 p0, Vec2 p1) const {
  const Vec2 d{p1.x - p0.x, p1.y - p0.y};
  double tIn, tOut;
  if (!Intersect(p0, d, tIn, tOut)) return 0.0;
  // The segment covers t from 0 to 1. From the centre of a circle of radius 2 to a point 4 away, t
  // runs from -0.5 to 0.5, is cut to 0..0.5, and gives length 2.
  const double lo = std::max(tIn, 0.0), hi = std::min(tOut, 1.0);
  return hi > lo ? (hi - lo) * std::hypot(d.x, d.y) : 0.0;
}

Ellipse Ellipse::Scaled(double factor) const {
  if (!PositiveFinite(factor)) throw std::invalid_argument("Ellipse: scale factor must be positive");
  // Density is kept, so line integrals grow with the factor. The constructor checks the products
  // again and throws if a semi-axis overflows or underflows to zero.
  return Ellipse({centre_.x * factor, centre_.y * factor}, a_ * factor, b_ * factor, angleDeg_, density_);
}

}  // namespace tomoPhantom
