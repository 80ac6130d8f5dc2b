#include "tomoProjectionFrame.h"

#include <cmath>

#include "tomoVector3.h"

namespace {
const double Pi = 3.14159265358979323846;
}

std::array<double, 3> tomoProjectionFrame::Normal() const {
  tomoVector3 n = tomoUnit(tomoCross(ColumnStep, RowStep));
  // Either orientation of the pixel grid: the normal points away from the source.
  if (tomoDot(n, FirstPixel - Source) < 0.0) n = -1.0 * n;
  return n;
}

double tomoProjectionFrame::SourceToDetector() const { return tomoDot(Normal(), FirstPixel - Source); }

double tomoProjectionFrame::SourceToCenter() const { return tomoNorm(Source); }

double tomoProjectionFrame::ColumnPitch() const { return tomoNorm(ColumnStep); }

double tomoProjectionFrame::RowPitch() const { return tomoNorm(RowStep); }

std::array<double, 3> tomoProjectionFrame::CentralDirection() const {
  const tomoVector3 n = Normal();
  // The column direction made normal to n (a skewed grid), then the part of
  // the way to the isocentre that lies in the plane of the two.
  const tomoVector3 u = tomoUnit(ColumnStep - tomoDot(ColumnStep, n) * n);
  const tomoVector3 toCentre = -1.0 * Source;
  const tomoVector3 inPlane = tomoDot(toCentre, n) * n + tomoDot(toCentre, u) * u;
  return tomoNorm(inPlane) > 0.0 ? tomoUnit(inPlane) : n;
}

std::array<double, 2> tomoProjectionFrame::CentralRayPosition() const {
  const tomoVector3 m = CentralDirection();
  const double t = SourceToDetector() / tomoDot(Normal(), m);
  const tomoVector3 hit = Source + t * m;
  const std::array<double, 12> p = Matrix();
  const double w = p[8] * hit[0] + p[9] * hit[1] + p[10] * hit[2] + p[11];
  return {(p[0] * hit[0] + p[1] * hit[1] + p[2] * hit[2] + p[3]) / w + 0.5,
          (p[4] * hit[0] + p[5] * hit[1] + p[6] * hit[2] + p[7]) / w + 0.5};
}

double tomoProjectionFrame::SourceAngle() const { return std::atan2(Source[1], -Source[0]) * 180.0 / Pi; }

std::array<double, 3> tomoProjectionFrame::PixelCentre(double c, double r) const {
  return FirstPixel + c * ColumnStep + r * RowStep;
}

std::array<double, 12> tomoProjectionFrame::Matrix() const {
  // X - S = t (FirstPixel - S) + (t c) ColumnStep + (t r) RowStep: the inverse
  // of the three columns gives (t, t c, t r); w = t times the detector's
  // distance.
  const tomoVector3 a = FirstPixel - Source;
  const std::array<double, 9> m = {a[0],       ColumnStep[0], RowStep[0],    a[1],      ColumnStep[1],
                                   RowStep[1], a[2],          ColumnStep[2], RowStep[2]};
  std::array<double, 9> inverse{};
  std::array<double, 12> out{};
  if (!tomoInvert3(m, inverse)) return out;
  const double depth = SourceToDetector();
  // Output rows c w, r w, w are rows 1, 2, 0 of the inverse.
  const int order[3] = {1, 2, 0};
  for (int row = 0; row < 3; ++row) {
    const double* k = inverse.data() + 3 * order[row];
    double shift = 0.0;
    for (int j = 0; j < 3; ++j) {
      out[4 * row + j] = depth * k[j];
      shift -= depth * k[j] * Source[j];
    }
    out[4 * row + 3] = shift;
  }
  return out;
}
