#include "tomoOrbitWeights.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
const double Pi = 3.14159265358979323846;

// The angles in the direction of rotation (increasing), with their indices,
// sorted.
std::vector<std::pair<double, int>> Sorted(const std::vector<double>& angles)
{
  const bool decreasing = angles.size() > 1 && angles.back() < angles.front();
  std::vector<std::pair<double, int>> sorted;
  for (std::size_t k = 0; k < angles.size(); ++k)
    sorted.emplace_back(decreasing ? -angles[k] : angles[k], static_cast<int>(k));
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

double Median(std::vector<double> v)
{
  if (v.empty())
    return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}
}

tomoAngularSpacing tomoAngularSpacingOf(const std::vector<double>& angles)
{
  tomoAngularSpacing spacing;
  if (angles.size() < 2)
    return spacing;
  const std::vector<std::pair<double, int>> sorted = Sorted(angles);
  std::vector<double> steps;
  for (std::size_t k = 1; k < sorted.size(); ++k)
    steps.push_back(sorted[k].first - sorted[k - 1].first);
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

std::vector<double> tomoAngularWeights(const std::vector<double>& angles)
{
  const std::size_t n = angles.size();
  std::vector<double> weights(n, 2.0 * Pi);
  if (n < 2)
    return weights;
  const tomoAngularSpacing spacing = tomoAngularSpacingOf(angles);
  std::vector<std::pair<double, int>> sorted = Sorted(angles);
  if (spacing.FullTurn)
  {
    // Angles modulo a turn, as RTK sorts them: an overlapping end shares the
    // arc with the start.
    for (auto& a : sorted)
      a.first -= 360.0 * std::floor(a.first / 360.0);
    std::sort(sorted.begin(), sorted.end());
  }
  const double radians = Pi / 180.0;
  for (std::size_t k = 0; k < n; ++k)
  {
    const double here = sorted[k].first;
    double previous, next;
    if (spacing.FullTurn)
    {
      previous = k > 0 ? sorted[k - 1].first : sorted[n - 1].first - 360.0;
      next = k + 1 < n ? sorted[k + 1].first : sorted[0].first + 360.0;
    }
    else
    {
      next = k + 1 < n ? sorted[k + 1].first : 2.0 * here - sorted[k - 1].first;
      previous = k > 0 ? sorted[k - 1].first : 2.0 * here - sorted[k + 1].first;
    }
    weights[static_cast<std::size_t>(sorted[k].second)] = 0.5 * (next - previous) * radians;
  }
  return weights;
}
