#ifndef tomoVector3_h
#define tomoVector3_h

#include <array>
#include <cmath>

// Three-vectors of doubles for the geometry code: the few operations the
// projection frames need.
using tomoVector3 = std::array<double, 3>;

inline tomoVector3 operator+(const tomoVector3& a, const tomoVector3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline tomoVector3 operator-(const tomoVector3& a, const tomoVector3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline tomoVector3 operator*(double s, const tomoVector3& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double tomoDot(const tomoVector3& a, const tomoVector3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline tomoVector3 tomoCross(const tomoVector3& a, const tomoVector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double tomoNorm(const tomoVector3& a) { return std::sqrt(tomoDot(a, a)); }
inline tomoVector3 tomoUnit(const tomoVector3& a) {
  const double n = tomoNorm(a);
  return n > 0.0 ? (1.0 / n) * a : a;
}

// The inverse of the 3 x 3 matrix m (rows first); false when it is singular.
inline bool tomoInvert3(const std::array<double, 9>& m, std::array<double, 9>& inverse) {
  const double c00 = m[4] * m[8] - m[5] * m[7];
  const double c01 = m[5] * m[6] - m[3] * m[8];
  const double c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  const double k = 1.0 / det;
  inverse = {k * c00, k * (m[2] * m[7] - m[1] * m[8]), k * (m[1] * m[5] - m[2] * m[4]),
             k * c01, k * (m[0] * m[8] - m[2] * m[6]), k * (m[2] * m[3] - m[0] * m[5]),
             k * c02, k * (m[1] * m[6] - m[0] * m[7]), k * (m[0] * m[4] - m[1] * m[3])};
  return true;
}

#endif
