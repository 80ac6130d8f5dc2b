#include "tomoProjectionGeometry.h"

#include <cmath>

#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"

namespace {
constexpr double Pi = 3.14159265358979323846;

// A point given in the frame turned by `degrees` (the source on the negative
// first axis) in the volume's frame.
void ToVolume(double a, double b, double z, double degrees, double out[3]) {
  const double t = degrees * Pi / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  out[0] = a * c + b * s;
  out[1] = -a * s + b * c;
  out[2] = z;
}

double AngleOf(double start, double end, int projections, int p) {
  return start + p * (end - start) / projections;
}

double Determinant(const double a[3], const double b[3], const double c[3]) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}
}  // namespace

tomoProjectionGeometry tomoProjectionGeometry::CircularCone(const tomoConeBeamGeometry& scan) {
  tomoProjectionGeometry g;
  g.Columns = scan.Columns;
  g.Rows = scan.Rows;
  const double du = static_cast<double>(scan.DetectorWidth) / scan.Columns;
  const double dv = static_cast<double>(scan.DetectorHeight) / scan.Rows;
  // Column n lies at ((NU/2 + offset) - (n + 0.5)) du across the detector,
  // row r at ((NV/2 + offset) - (r + 0.5)) dv above the orbit plane.
  const double u0 = (scan.Columns / 2.0 + scan.ColumnOffset - 0.5) * du;
  const double v0 = (scan.Rows / 2.0 + scan.RowOffset - 0.5) * dv;
  const double detector = static_cast<double>(scan.SourceToDetector) - scan.SourceToCenter;
  g.Views.resize(static_cast<std::size_t>(scan.Projections));
  for (int p = 0; p < scan.Projections; ++p) {
    const double angle = AngleOf(scan.StartAngle, scan.EndAngle, scan.Projections, p);
    tomoProjectionView& v = g.Views[static_cast<std::size_t>(p)];
    ToVolume(-static_cast<double>(scan.SourceToCenter), 0.0, 0.0, angle, v.Source);
    ToVolume(detector, u0, v0, angle, v.DetectorOrigin);
    ToVolume(0.0, -du, 0.0, angle, v.ColumnStep);
    ToVolume(0.0, 0.0, -dv, angle, v.RowStep);
  }
  return g;
}

tomoProjectionGeometry tomoProjectionGeometry::Orbit(const tomoConeBeamOrbit& orbit) {
  tomoProjectionGeometry g;
  g.Columns = orbit.Columns();
  g.Rows = orbit.Rows();
  g.Views.resize(static_cast<std::size_t>(orbit.Projections()));
  for (int p = 0; p < orbit.Projections(); ++p) {
    const tomoProjectionFrame& frame = orbit.Frame(p);
    tomoProjectionView& v = g.Views[static_cast<std::size_t>(p)];
    for (int k = 0; k < 3; ++k) {
      v.Source[k] = frame.Source[k];
      v.DetectorOrigin[k] = frame.FirstPixel[k];
      v.ColumnStep[k] = frame.ColumnStep[k];
      v.RowStep[k] = frame.RowStep[k];
    }
  }
  return g;
}

tomoProjectionGeometry tomoProjectionGeometry::FanOrbit(const tomoConeBeamOrbit& orbit, int slices, double z0,
                                                        double dz) {
  tomoProjectionGeometry g = Orbit(orbit);
  g.Rows = slices;
  g.RowsAreSlices = true;
  const double zFirst = z0 + 0.5 * dz;
  for (tomoProjectionView& v : g.Views) {
    v.Source[2] += zFirst;
    v.DetectorOrigin[2] += zFirst;
    v.RowStep[0] = v.RowStep[1] = 0.0;
    v.RowStep[2] = dz;
    v.SourceRowStep[2] = dz;
  }
  return g;
}

tomoProjectionGeometry tomoProjectionGeometry::CircularFan(const tomoFanBeamGeometry& scan, int slices,
                                                           double z0, double dz) {
  tomoProjectionGeometry g;
  g.Columns = scan.Channels;
  g.Rows = slices;
  g.RowsAreSlices = true;
  const double du = static_cast<double>(scan.DetectorWidth) / scan.Channels;
  // Data channel j is measured (j - shift + 0.5) channels from the detector's
  // first edge, N/2 channels from its centre.
  const double u0 = (0.5 - (0.5 - scan.ChannelShift()) / scan.Channels) * scan.DetectorWidth;
  const double detector = static_cast<double>(scan.SourceToDetector) - scan.SourceToCenter;
  const double zFirst = z0 + 0.5 * dz;
  g.Views.resize(static_cast<std::size_t>(scan.Projections));
  for (int p = 0; p < scan.Projections; ++p) {
    const double angle = AngleOf(scan.StartAngle, scan.EndAngle, scan.Projections, p);
    tomoProjectionView& v = g.Views[static_cast<std::size_t>(p)];
    ToVolume(-static_cast<double>(scan.SourceToCenter), 0.0, zFirst, angle, v.Source);
    ToVolume(detector, u0, zFirst, angle, v.DetectorOrigin);
    ToVolume(0.0, -du, 0.0, angle, v.ColumnStep);
    v.RowStep[2] = dz;
    v.SourceRowStep[2] = dz;
  }
  return g;
}

void tomoProjectionGeometry::PixelCentre(int view, double row, double column, double out[3]) const {
  const tomoProjectionView& v = Views[static_cast<std::size_t>(view)];
  for (int k = 0; k < 3; ++k) {
    out[k] = v.DetectorOrigin[k] + column * v.ColumnStep[k] + row * v.RowStep[k];
  }
}

void tomoProjectionGeometry::RayStart(int view, double row, double out[3]) const {
  const tomoProjectionView& v = Views[static_cast<std::size_t>(view)];
  for (int k = 0; k < 3; ++k) {
    out[k] = v.Source[k] + row * v.SourceRowStep[k];
  }
}

bool tomoProjectionGeometry::ProjectPoint(int view, const double point[3], double* column, double* row,
                                          double* t) const {
  const tomoProjectionView& v = Views[static_cast<std::size_t>(view)];
  if (RowsAreSlices) {
    // In the slice's plane: point - S = t (O + c U - S), solved in x and y.
    const double r = (point[2] - v.Source[2]) / v.SourceRowStep[2];
    const double a[2] = {v.DetectorOrigin[0] - v.Source[0], v.DetectorOrigin[1] - v.Source[1]};
    const double b[2] = {point[0] - v.Source[0], point[1] - v.Source[1]};
    const double* u = v.ColumnStep;
    // b = t a + (t c) u
    const double det = a[0] * u[1] - a[1] * u[0];
    const double tt = (b[0] * u[1] - b[1] * u[0]) / det;
    const double tc = (a[0] * b[1] - a[1] * b[0]) / det;
    *t = tt;
    *row = r;
    *column = tt > 0.0 ? tc / tt : 0.0;
    return tt > 0.0;
  }
  const double a[3] = {v.DetectorOrigin[0] - v.Source[0], v.DetectorOrigin[1] - v.Source[1],
                       v.DetectorOrigin[2] - v.Source[2]};
  const double b[3] = {point[0] - v.Source[0], point[1] - v.Source[1], point[2] - v.Source[2]};
  // b = t a + (t c) U + (t r) V, by Cramer's rule.
  const double det = Determinant(a, v.ColumnStep, v.RowStep);
  const double tt = Determinant(b, v.ColumnStep, v.RowStep) / det;
  const double tc = Determinant(a, b, v.RowStep) / det;
  const double tr = Determinant(a, v.ColumnStep, b) / det;
  *t = tt;
  *column = tt > 0.0 ? tc / tt : 0.0;
  *row = tt > 0.0 ? tr / tt : 0.0;
  return tt > 0.0;
}
