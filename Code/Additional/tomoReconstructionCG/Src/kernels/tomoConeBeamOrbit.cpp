#include "tomoConeBeamOrbit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tomoOrbitWeights.h"
#include "tomoVector3.h"

namespace {
const double Pi = 3.14159265358979323846;
const double Radians = Pi / 180.0;

// The rotations of ITK's Euler transform (RTK builds its rotation from them):
// about x, y and z by `a` radians, rows first.
using Rotation = std::array<double, 9>;
Rotation AboutX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}
Rotation AboutY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}
Rotation AboutZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}
Rotation Times(const Rotation& a, const Rotation& b) {
  Rotation m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return m;
}
// The transpose of `m` applied to v: from RTK's detector-aligned frame back to
// RTK's fixed frame.
tomoVector3 Back(const Rotation& m, const tomoVector3& v) {
  return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
          m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}
// RTK's fixed frame (X, Y, Z), Y the rotation axis, is (x, y, z) = (X, Z, Y)
// here.
tomoVector3 FromRtk(const tomoVector3& v) { return {v[0], v[2], v[1]}; }

// Value k of a per-projection list, or `otherwise` when the list is empty.
double ValueOf(const std::vector<double>& list, std::size_t k, double otherwise) {
  return list.empty() ? otherwise : list[k];
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}
}  // namespace

tomoConeBeamOrbit tomoConeBeamOrbit::Circle(const tomoConeBeamGeometry& g) {
  tomoConeBeamOrbitParameters parameters;
  for (int p = 0; p < g.Projections; ++p)
    parameters.Angles.push_back(g.StartAngle + p * (g.EndAngle - g.StartAngle) / g.Projections);
  std::string problem;
  tomoConeBeamOrbit orbit = FromParameters(g, parameters, problem);
  orbit.IsCircle = true;
  orbit.Circular = g;
  return orbit;
}

tomoConeBeamOrbit tomoConeBeamOrbit::FromParameters(const tomoConeBeamGeometry& base,
                                                    const tomoConeBeamOrbitParameters& q,
                                                    std::string& problem) {
  problem.clear();
  const std::size_t count = q.Angles.size();
  const struct {
    const char* Name;
    const std::vector<double>* List;
  } lists[] = {{"angles", &q.Angles},
               {"source-to-centre distances", &q.SourceToCenter},
               {"source-to-detector distances", &q.SourceToDetector},
               {"source offsets x", &q.SourceOffsetX},
               {"source offsets y", &q.SourceOffsetY},
               {"detector offsets x", &q.DetectorOffsetX},
               {"detector offsets y", &q.DetectorOffsetY},
               {"out-of-plane angles", &q.OutOfPlaneAngle},
               {"in-plane angles", &q.InPlaneAngle}};
  if (count == 0) problem = "there are no angles";
  for (const auto& list : lists) {
    if (!problem.empty()) break;
    if (!list.List->empty() && list.List->size() != count)
      problem = std::string("there are ") + std::to_string(list.List->size()) + " " + list.Name + " for " +
                std::to_string(count) + " angles";
    for (std::size_t k = 0; k < list.List->size() && problem.empty(); ++k)
      if (!std::isfinite((*list.List)[k]))
        problem = std::string("the ") + list.Name + " hold a value that is not finite at projection " +
                  std::to_string(k);
  }
  if (problem.empty() && (base.Columns <= 0 || base.Rows <= 0))
    problem = "the detector must have at least one column and one row";
  if (!problem.empty()) return tomoConeBeamOrbit();

  tomoConeBeamOrbit orbit;
  orbit.DetectorColumns = base.Columns;
  orbit.DetectorRows = base.Rows;
  const double du = static_cast<double>(base.DetectorWidth) / base.Columns;
  const double dv = static_cast<double>(base.DetectorHeight) / base.Rows;
  // Detector coordinates (RTK's u and v, before the offsets) of the centre of
  // column 0 and row 0; u falls by du per column, v by dv per row.
  const double u0 = (0.5 * base.Columns + base.ColumnOffset - 0.5) * du;
  const double v0 = (0.5 * base.Rows + base.RowOffset - 0.5) * dv;
  for (std::size_t k = 0; k < count; ++k) {
    const double sid = ValueOf(q.SourceToCenter, k, base.SourceToCenter);
    const double sdd = ValueOf(q.SourceToDetector, k, base.SourceToDetector);
    const double sx = ValueOf(q.SourceOffsetX, k, 0.0), sy = ValueOf(q.SourceOffsetY, k, 0.0);
    const double px = ValueOf(q.DetectorOffsetX, k, 0.0), py = ValueOf(q.DetectorOffsetY, k, 0.0);
    const double gantry = (q.Angles[k] - 90.0) * Radians;
    const double outOfPlane = ValueOf(q.OutOfPlaneAngle, k, 0.0) * Radians;
    const double inPlane = ValueOf(q.InPlaneAngle, k, 0.0) * Radians;
    // RTK's rotation from its fixed frame to the detector's: Rz(-in-plane)
    // Rx(-out-of-plane) Ry(-gantry).  In the detector's frame the source lies
    // at (sx, sy, sid) and the detector point (u, v) at
    // (u + px, v + py, sid - sdd).
    const Rotation rotation = Times(AboutZ(-inPlane), Times(AboutX(-outOfPlane), AboutY(-gantry)));
    tomoProjectionFrame frame;
    frame.Source = FromRtk(Back(rotation, {sx, sy, sid}));
    frame.FirstPixel = FromRtk(Back(rotation, {u0 + px, v0 + py, sid - sdd}));
    frame.ColumnStep = FromRtk(Back(rotation, {-du, 0.0, 0.0}));
    frame.RowStep = FromRtk(Back(rotation, {0.0, -dv, 0.0}));
    orbit.Frames.push_back(frame);
  }
  return orbit;
}

tomoConeBeamOrbit tomoConeBeamOrbit::FanBeam(const tomoFanBeamGeometry& base,
                                             const std::vector<double>& angles,
                                             const std::vector<double>& channelOffsets,
                                             const std::vector<double>& sourceOffsets, std::string& problem) {
  tomoConeBeamGeometry row;
  row.Columns = base.Channels;
  row.Rows = 1;
  row.SourceToCenter = base.SourceToCenter;
  row.SourceToDetector = base.SourceToDetector;
  row.DetectorWidth = base.DetectorWidth;
  row.DetectorHeight = std::fabs(base.DetectorWidth) / (base.Channels > 0 ? base.Channels : 1);
  // Data channel i + shift is channel i: the central ray lies at N/2 + shift
  // of the data's channels.
  row.ColumnOffset = static_cast<float>(base.ChannelShift());
  tomoConeBeamOrbitParameters q;
  q.Angles = angles;
  q.SourceOffsetX = sourceOffsets;
  const double pitch = static_cast<double>(base.DetectorWidth) / (base.Channels > 0 ? base.Channels : 1);
  for (double offset : channelOffsets) q.DetectorOffsetX.push_back(offset * pitch);
  return FromParameters(row, q, problem);
}

tomoConeBeamOrbit tomoConeBeamOrbit::FromMatrices(const std::vector<std::array<double, 12>>& matrices,
                                                  int columns, int rows, double columnPitch,
                                                  std::string& problem) {
  problem.clear();
  if (matrices.empty())
    problem = "there are no matrices";
  else if (columns <= 0 || rows <= 0)
    problem = "the detector must have at least one column and one row";
  else if (!(columnPitch >= 0.0) || !std::isfinite(columnPitch))
    problem = "the column pitch must be positive, or 0 for a detector through the isocentre";
  if (!problem.empty()) return tomoConeBeamOrbit();
  tomoConeBeamOrbit orbit;
  orbit.DetectorColumns = columns;
  orbit.DetectorRows = rows;
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    const std::array<double, 12>& m = matrices[k];
    std::array<double, 9> a = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    tomoVector3 shift = {m[3], m[7], m[11]};
    std::array<double, 9> b{};
    bool finite = true;
    for (double x : m) finite = finite && std::isfinite(x);
    if (!finite || !tomoInvert3(a, b)) {
      problem = "the matrix of projection " + std::to_string(k) +
                (finite ? " is singular (no point source)" : " holds a value that is not finite");
      return tomoConeBeamOrbit();
    }
    auto times = [&b](const tomoVector3& v) {
      return tomoVector3{b[0] * v[0] + b[1] * v[1] + b[2] * v[2], b[3] * v[0] + b[4] * v[1] + b[5] * v[2],
                         b[6] * v[0] + b[7] * v[1] + b[8] * v[2]};
    };
    // The source is the point the matrix sends to (0, 0, 0).
    const tomoVector3 source = -1.0 * times(shift);
    const tomoVector3 depthRow = {a[6], a[7], a[8]};
    // The isocentre lies in front of the source: w > 0 there.
    double sign = tomoDot(depthRow, -1.0 * source) < 0.0 ? -1.0 : 1.0;
    const double rowNorm = tomoNorm(depthRow);
    // Rays to detector point (c, r) run along B (c, r, 1), each one unit of
    // the depth row's length deep; the detector lies `depth` from the source.
    const double toCentre = sign * tomoDot(depthRow, -1.0 * source) / rowNorm;
    const tomoVector3 columnRay = sign * times({1.0, 0.0, 0.0});
    const double depth = columnPitch > 0.0 ? columnPitch / (rowNorm * tomoNorm(columnRay)) : toCentre;
    const double scale = depth * rowNorm;
    tomoProjectionFrame frame;
    frame.Source = source;
    frame.FirstPixel = source + (scale * sign) * times({0.0, 0.0, 1.0});
    frame.ColumnStep = scale * columnRay;
    frame.RowStep = (scale * sign) * times({0.0, 1.0, 0.0});
    orbit.Frames.push_back(frame);
  }
  return orbit;
}

std::vector<double> tomoConeBeamOrbit::SourceAngles() const {
  std::vector<double> angles;
  for (const tomoProjectionFrame& frame : Frames) {
    double a = frame.SourceAngle();
    if (!angles.empty()) a = angles.back() + std::remainder(a - angles.back(), 360.0);
    angles.push_back(a);
  }
  return angles;
}

tomoConeBeamGeometry tomoConeBeamOrbit::Nominal() const {
  if (IsCircle) return Circular;
  tomoConeBeamGeometry g;
  g.Columns = DetectorColumns;
  g.Rows = DetectorRows;
  g.Projections = Projections();
  if (Frames.empty()) return g;
  std::vector<double> centres, detectors, columnPitches, rowPitches, columns, rows;
  for (const tomoProjectionFrame& f : Frames) {
    centres.push_back(f.SourceToCenter());
    detectors.push_back(f.SourceToDetector());
    columnPitches.push_back(f.ColumnPitch());
    rowPitches.push_back(f.RowPitch());
    const std::array<double, 2> central = f.CentralRayPosition();
    columns.push_back(central[0]);
    rows.push_back(central[1]);
  }
  g.SourceToCenter = static_cast<float>(Mean(centres));
  g.SourceToDetector = static_cast<float>(Mean(detectors));
  g.DetectorWidth = static_cast<float>(Mean(columnPitches) * DetectorColumns);
  g.DetectorHeight = static_cast<float>(Mean(rowPitches) * DetectorRows);
  g.ColumnOffset = static_cast<float>(Mean(columns) - 0.5 * DetectorColumns);
  g.RowOffset = static_cast<float>(Mean(rows) - 0.5 * DetectorRows);
  const std::vector<double> angles = SourceAngles();
  const double arc = angles.back() - angles.front();
  const int n = Projections();
  g.StartAngle = angles.front();
  g.EndAngle = n > 1 ? angles.front() + arc * n / (n - 1) : angles.front() + 360.0;
  // A full turn with uneven steps is still a full turn: no short-scan
  // weights.
  if (n > 1 && tomoAngularSpacingOf(angles).FullTurn)
    g.EndAngle = angles.front() + (arc < 0.0 ? -360.0 : 360.0);
  return g;
}

tomoConeBeamGeometry tomoConeBeamOrbit::WeightingCircle(const tomoConeBeamGeometry& scan) const {
  tomoConeBeamGeometry g = scan;
  if (IsCircle || Frames.empty()) return g;
  const float offset = Nominal().ColumnOffset;
  // The sides reach NU/2 - offset and NU/2 + offset columns from the central
  // ray: they differ by 2 |offset|.
  g.ColumnOffset = 2.0 * std::fabs(offset) < 0.1 * DetectorColumns ? 0.0f : offset;
  return g;
}

void tomoConeBeamOrbit::RowsSeen(const double box[6], int& firstRow, int& rows) const {
  double lowest = INFINITY, highest = -INFINITY;
  bool behind = false;
  for (const tomoProjectionFrame& frame : Frames) {
    const std::array<double, 12> m = frame.Matrix();
    for (int corner = 0; corner < 8; ++corner) {
      const double x = box[corner & 1], y = box[2 + ((corner >> 1) & 1)], z = box[4 + ((corner >> 2) & 1)];
      const double w = m[8] * x + m[9] * y + m[10] * z + m[11];
      if (!(w > 0.0)) {
        behind = true;
        continue;
      }
      const double r = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
      lowest = std::min(lowest, r);
      highest = std::max(highest, r);
    }
  }
  if (behind) {
    // A corner at or behind a source: its rays reach every row.
    lowest = -INFINITY;
    highest = INFINITY;
  }
  if (!(lowest <= highest)) {
    firstRow = 0;
    rows = 0;
    return;
  }
  const double first = std::max(0.0, std::floor(lowest) - 1.0);
  const double last = std::min(static_cast<double>(DetectorRows - 1), std::ceil(highest) + 1.0);
  firstRow = static_cast<int>(first);
  rows = last >= first ? static_cast<int>(last - first) + 1 : 0;
}

std::string tomoConeBeamOrbit::AngularSteps() const {
  if (IsCircle || Frames.empty()) return std::string();
  std::ostringstream out;
  const std::vector<double> angles = SourceAngles();
  const tomoAngularSpacing spacing = tomoAngularSpacingOf(angles);
  out << "source angles: " << Figure(angles.front()) << " to " << Figure(angles.back()) << " degrees, steps "
      << Figure(spacing.SmallestStep) << " to " << Figure(spacing.LargestStep) << " (median "
      << Figure(spacing.MedianStep) << ")" << (spacing.FullTurn ? ", a full turn" : ", an open arc") << "\n";
  for (const tomoAngularGap& gap : spacing.Gaps)
    out << "gap: " << Figure(gap.Degrees) << " degrees (" << Figure(gap.Degrees / spacing.MedianStep)
        << " steps) after the projection at " << Figure(gap.After) << " degrees\n";
  return out.str();
}

std::string tomoConeBeamOrbit::Irregularities() const {
  if (IsCircle || Frames.empty()) return std::string();
  std::ostringstream out;
  out << AngularSteps();
  auto range = [&](const char* name, auto value) {
    double lo = INFINITY, hi = -INFINITY;
    for (const tomoProjectionFrame& f : Frames) {
      const double v = value(f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    out << name << ": " << Figure(lo) << " to " << Figure(hi) << "\n";
  };
  range("source to centre", [](const tomoProjectionFrame& f) { return f.SourceToCenter(); });
  range("source to detector", [](const tomoProjectionFrame& f) { return f.SourceToDetector(); });
  range("source height", [](const tomoProjectionFrame& f) { return f.Source[2]; });
  // The detector's offsets as they act: where each central ray meets it, in
  // columns and rows from the detector's middle.
  range("central ray off the detector's middle (columns)",
        [this](const tomoProjectionFrame& f) { return f.CentralRayPosition()[0] - 0.5 * DetectorColumns; });
  range("central ray off the detector's middle (rows)",
        [this](const tomoProjectionFrame& f) { return f.CentralRayPosition()[1] - 0.5 * DetectorRows; });
  range("detector tilt out of the orbit plane (degrees)", [](const tomoProjectionFrame& f) {
    return std::asin(std::max(-1.0, std::min(1.0, f.Normal()[2]))) / Radians;
  });
  range("detector rows turned in the detector plane (degrees)", [](const tomoProjectionFrame& f) {
    return std::asin(std::max(-1.0, std::min(1.0, f.ColumnStep[2] / f.ColumnPitch()))) / Radians;
  });
  range("central ray tilt against the detector normal (degrees)", [](const tomoProjectionFrame& f) {
    return std::acos(std::min(1.0, tomoDot(f.CentralDirection(), f.Normal()))) / Radians;
  });
  return out.str();
}
