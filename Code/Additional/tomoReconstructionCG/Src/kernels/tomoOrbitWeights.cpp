#include "tomoOrbitWeights.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tomoVector3.h"

namespace {
const double Pi = 3.14159265358979323846;

// The angles in the direction of rotation (increasing), with their indices,
// sorted.
std::vector<std::pair<double, int>> Sorted(const std::vector<double>& angles) {
  const bool decreasing = angles.size() > 1 && angles.back() < angles.front();
  std::vector<std::pair<double, int>> sorted;
  for (std::size_t k = 0; k < angles.size(); ++k)
    sorted.emplace_back(decreasing ? -angles[k] : angles[k], static_cast<int>(k));
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The in-plane fan angle of the ray to detector point (column, row) against
// the projection's central ray, positive towards lower columns (as the
// weights take it).
double FanAngle(const tomoProjectionFrame& frame, double column, double row) {
  const tomoVector3 central = frame.CentralDirection();
  const tomoVector3 normal = frame.Normal();
  const tomoVector3 step = frame.ColumnStep;
  const tomoVector3 across = tomoUnit(step - tomoDot(step, normal) * normal);
  const tomoVector3 ray = frame.PixelCentre(column, row) - frame.Source;
  return std::atan2(-tomoDot(ray, across), tomoDot(central, ray));
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}
}  // namespace

tomoAngularSpacing tomoAngularSpacingOf(const std::vector<double>& angles) {
  tomoAngularSpacing spacing;
  if (angles.size() < 2) return spacing;
  const std::vector<std::pair<double, int>> sorted = Sorted(angles);
  std::vector<double> steps;
  for (std::size_t k = 1; k < sorted.size(); ++k) steps.push_back(sorted[k].first - sorted[k - 1].first);
  spacing.SmallestStep = *std::min_element(steps.begin(), steps.end());
  spacing.LargestStep = *std::max_element(steps.begin(), steps.end());
  spacing.MedianStep = Median(steps);
  const double arc = sorted.back().first - sorted.front().first;
  spacing.FullTurn = 360.0 - arc <= 3.0 * spacing.MedianStep;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (steps[k] > 1.5 * spacing.MedianStep)
      spacing.Gaps.push_back({angles[static_cast<std::size_t>(sorted[k].second)], steps[k]});
  if (spacing.FullTurn && 360.0 - arc > 1.5 * spacing.MedianStep)
    spacing.Gaps.push_back({angles[static_cast<std::size_t>(sorted.back().second)], 360.0 - arc});
  return spacing;
}

std::vector<double> tomoAngularWeights(const std::vector<double>& angles) {
  const std::size_t n = angles.size();
  std::vector<double> weights(n, 2.0 * Pi);
  if (n < 2) return weights;
  const tomoAngularSpacing spacing = tomoAngularSpacingOf(angles);
  std::vector<std::pair<double, int>> sorted = Sorted(angles);
  if (spacing.FullTurn) {
    // Angles modulo a turn, as RTK sorts them: an overlapping end shares the
    // arc with the start.
    for (auto& a : sorted) a.first -= 360.0 * std::floor(a.first / 360.0);
    std::sort(sorted.begin(), sorted.end());
  }
  const double radians = Pi / 180.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double here = sorted[k].first;
    double previous, next;
    if (spacing.FullTurn) {
      previous = k > 0 ? sorted[k - 1].first : sorted[n - 1].first - 360.0;
      next = k + 1 < n ? sorted[k + 1].first : sorted[0].first + 360.0;
    } else {
      next = k + 1 < n ? sorted[k + 1].first : 2.0 * here - sorted[k - 1].first;
      previous = k > 0 ? sorted[k - 1].first : 2.0 * here - sorted[k + 1].first;
    }
    weights[static_cast<std::size_t>(sorted[k].second)] = 0.5 * (next - previous) * radians;
  }
  return weights;
}

std::string tomoOrbitWeighting::Setup(const tomoConeBeamOrbit& orbit, double circleSourceToCenter,
                                      double circleSourceToDetector, double circleColumnPitch,
                                      int circleColumns, int circleRows, int circleProjections,
                                      const tomoRedundancyScan& redundancy, bool ownDetectorEdges) {
  Frames.clear();
  Scale.clear();
  ArcPosition.clear();
  const int projections = orbit.Projections();
  if (orbit.Columns() != circleColumns || orbit.Rows() != circleRows || projections != circleProjections)
    return "the orbit describes " + std::to_string(projections) + " projections of " +
           std::to_string(orbit.Columns()) + " x " + std::to_string(orbit.Rows()) + ", the scan " +
           std::to_string(circleProjections) + " of " + std::to_string(circleColumns) + " x " +
           std::to_string(circleRows);
  const std::vector<double> angles = orbit.SourceAngles();
  const std::vector<double> weights = tomoAngularWeights(angles);
  double total = 0.0;
  for (double w : weights) total += w;
  // The covered arc: from half the first projection's arc before it to half
  // the last's after it, in the direction of rotation.
  const bool decreasing = projections > 1 && angles.back() < angles.front();
  const auto first = decreasing ? std::max_element(angles.begin(), angles.end())
                                : std::min_element(angles.begin(), angles.end());
  const auto last = decreasing ? std::min_element(angles.begin(), angles.end())
                               : std::max_element(angles.begin(), angles.end());
  const double firstArc = weights[static_cast<std::size_t>(first - angles.begin())];
  const double lastArc = weights[static_cast<std::size_t>(last - angles.begin())];
  const double radians = Pi / 180.0;
  // A full turn covers 360 degrees exactly, whatever the rounding of its arcs.
  const double covered = tomoAngularSpacingOf(angles).FullTurn
                             ? 360.0
                             : std::fabs(*last - *first) + 0.5 * (firstArc + lastArc) / radians;
  Redundancy = redundancy;
  Redundancy.AngularRange = (decreasing ? -1.0 : 1.0) * covered;
  Redundant = tomoRedundancyWeightingApplies(Redundancy);
  OwnRedundancy.clear();
  ByArc.clear();

  const double circle = circleSourceToCenter * circleSourceToDetector / std::fabs(circleColumnPitch);
  for (int p = 0; p < projections; ++p) {
    const tomoProjectionFrame& frame = orbit.Frame(p);
    const double own = frame.SourceToCenter() * frame.SourceToDetector() / frame.ColumnPitch();
    // pi / P is half of 2 pi / P: the factor 2 of a ray's whole arc with
    // redundancy weights is theirs (2 w below).
    const double angular =
        Redundant ? weights[p] * projections / (2.0 * Pi) : weights[p] * projections / total;
    Frames.push_back(frame);
    Scale.push_back(angular * own / circle);
    ArcPosition.push_back(std::fabs(angles[p] - *first) * radians + 0.5 * firstArc);
  }
  if (ownDetectorEdges && tomoOffsetDetectorWeightingApplies(Redundancy)) {
    // The fan angles of the outer edges of columns 0 and NU - 1, in the
    // central row.
    const double middleRow = 0.5 * (orbit.Rows() - 1);
    for (int p = 0; p < projections; ++p) {
      tomoRedundancyScan own = Redundancy;
      const double a = FanAngle(Frames[p], -0.5, middleRow);
      const double b = FanAngle(Frames[p], orbit.Columns() - 0.5, middleRow);
      own.EdgeFanAngleLow = std::min(a, b);
      own.EdgeFanAngleHigh = std::max(a, b);
      const std::string problem = tomoCheckRedundancyScan(own, true);
      if (!problem.empty()) {
        Frames.clear();
        return "projection " + std::to_string(p) + ": " + problem;
      }
      OwnRedundancy.push_back(own);
      ByArc.emplace_back(ArcPosition[p], p);
    }
    std::sort(ByArc.begin(), ByArc.end());
  }
  return std::string();
}

int tomoOrbitWeighting::_nearestOnArc(double beta) const {
  const auto next = std::lower_bound(ByArc.begin(), ByArc.end(), std::make_pair(beta, -1));
  // Arc positions are compared round the turn.
  auto distance = [beta](double position) {
    const double d = std::fabs(beta - position);
    return std::min(d, 2.0 * Pi - d);
  };
  const auto after = next == ByArc.end() ? ByArc.begin() : next;
  const auto before = next == ByArc.begin() ? ByArc.end() - 1 : next - 1;
  return distance(after->first) <= distance(before->first) ? after->second : before->second;
}

void tomoOrbitWeighting::Weigh(int projection, int firstRow, int rows, int firstColumn, int columns,
                               float* out) const {
  const tomoProjectionFrame& frame = Frames[static_cast<std::size_t>(projection)];
  const tomoVector3 central = frame.CentralDirection();
  const tomoVector3 normal = frame.Normal();
  const tomoVector3 step = frame.ColumnStep;
  const tomoVector3 across = tomoUnit(step - tomoDot(step, normal) * normal);
  const double scale = Scale[static_cast<std::size_t>(projection)];
  const double beta = ArcPosition[static_cast<std::size_t>(projection)];
  for (int r = 0; r < rows; ++r) {
    float* w = out + static_cast<std::size_t>(r) * columns;
    for (int n = 0; n < columns; ++n) {
      const tomoVector3 ray = frame.PixelCentre(firstColumn + n, firstRow + r) - frame.Source;
      const double along = tomoDot(central, ray);
      // Cosine of the angle between the ray and the central ray.
      double weight = scale * along / tomoNorm(ray);
      if (Redundant) {
        // The in-plane fan angle, positive towards lower columns.
        const double gamma = std::atan2(-tomoDot(ray, across), along);
        if (OwnRedundancy.empty()) {
          weight *= 2.0 * tomoRedundancyWeight(Redundancy, beta, gamma);
        } else {
          const int conjugate = _nearestOnArc(tomoConjugateArcPosition(Redundancy, beta, gamma));
          weight *=
              2.0 * tomoRedundancyWeight(OwnRedundancy[static_cast<std::size_t>(projection)],
                                         OwnRedundancy[static_cast<std::size_t>(conjugate)], beta, gamma);
        }
      }
      w[n] = static_cast<float>(weight);
    }
  }
}
