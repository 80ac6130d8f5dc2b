#include "BrightSampleCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Error.h"
#include "NumberText.h"

namespace tomorecon {
namespace {

// Standard deviations of Poisson noise at the level that a count of an
// unattenuated ray exceeds with probability 3e-7.
constexpr double kNoiseDeviations = 5.0;
// More than this share of the samples brighter is refused.
constexpr double kRefusedShare = 0.5;
// The median is taken over at most this many of the brighter samples, evenly spread.
constexpr std::size_t kMedianSamples = std::size_t{1} << 20;

}  // namespace

double BrightSampleCheck::Bound(double level) {
  return std::max(2.0, 1.0 + kNoiseDeviations / std::sqrt(level));
}

double BrightSampleCheck::Median(const double* values, std::size_t count) {
  if (count == 0) return std::nan("");
  std::vector<double> copy(values, values + count);
  auto middle = copy.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(copy.begin(), middle, copy.end());
  if (count % 2 == 1) return *middle;
  const double upper = *middle;
  return 0.5 * (upper + *std::max_element(copy.begin(), middle));
}

void BrightSampleCheck::Require(const float* lineIntegrals, std::size_t count, double level,
                                const std::string& what, const std::string& hint) {
  if (count == 0) return;
  const double bound = Bound(level);
  // ln(I0 / I) below -ln(bound): I / I0 above the bound.
  const float limit = static_cast<float>(-std::log(bound));
  std::size_t brighter = 0;
  for (std::size_t i = 0; i < count; ++i) brighter += lineIntegrals[i] < limit;
  if (static_cast<double>(brighter) <= kRefusedShare * static_cast<double>(count)) return;
  const std::size_t stride = (brighter + kMedianSamples - 1) / kMedianSamples;
  std::vector<double> ratios;
  ratios.reserve(brighter / stride + 1);
  for (std::size_t i = 0, seen = 0; i < count; ++i) {
    if (!(lineIntegrals[i] < limit)) continue;
    if (seen++ % stride == 0) ratios.push_back(std::exp(-static_cast<double>(lineIntegrals[i])));
  }
  const double share = 100.0 * static_cast<double>(brighter) / static_cast<double>(count);
  throw Error(what + " is far below the data: " + NumberText(share, 3) + "% of the samples are more than " +
              NumberText(bound, 3) + " times as bright as it (median " +
              NumberText(Median(ratios.data(), ratios.size()), 3) + " times); " + hint);
}

}  // namespace tomorecon
