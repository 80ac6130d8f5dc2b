#include "PictureWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tomorecon {
namespace {

constexpr int kBins = 256;
constexpr double kHalfWidth = 0.10;  // of the tissue level

// The value of rank `share` (0 to 1) among `values`, which it reorders.
double Percentile(std::vector<float>& values, double share) {
  const std::size_t k = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

}  // namespace

PictureWindow PictureWindow::SoftTissue(const float* slice, std::size_t count) {
  std::vector<float> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (std::isfinite(slice[i])) values.push_back(slice[i]);
  if (values.empty()) return {};
  const double low = Percentile(values, 0.01);
  const double high = Percentile(values, 0.99);
  if (!(high > low)) return {low, high};

  // The tissue level: the fullest bin above the background, as the mean of its values.
  const double floor = low + 0.25 * (high - low);
  std::vector<std::size_t> counts(kBins, 0);
  std::vector<double> sums(kBins, 0.0);
  const double binWidth = (high - floor) / kBins;
  for (const float v : values) {
    if (v < floor || v > high) continue;
    const int bin = std::min(kBins - 1, static_cast<int>((v - floor) / binWidth));
    ++counts[bin];
    sums[bin] += v;
  }
  const auto fullest = std::max_element(counts.begin(), counts.end()) - counts.begin();
  const double level = sums[fullest] / static_cast<double>(counts[fullest]);
  if (!(level > 0.0)) return {low, high};
  return {level * (1.0 - kHalfWidth), level * (1.0 + kHalfWidth)};
}

}  // namespace tomorecon
