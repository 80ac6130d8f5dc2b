#include "tomoPhantom/Metrics.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tomoPhantom {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void CheckSize(const std::vector<float>& values, const Mask& mask) {
  if (values.size() != mask.Size()) throw std::invalid_argument("Metrics: array and mask sizes differ");
}

// Calls f(result, reference) for every masked pixel; false when a masked value
// is NaN or no pixel is masked, so every metric can answer NaN.
template <typename F>
bool ForMasked(const std::vector<float>& a, const std::vector<float>& b, const Mask& mask, F f) {
  CheckSize(a, mask);
  CheckSize(b, mask);
  std::size_t n = 0;
  for (std::size_t i = 0; i < mask.Size(); ++i) {
    if (!mask[i]) continue;
    if (std::isnan(a[i]) || std::isnan(b[i])) return false;
    f(static_cast<double>(a[i]), static_cast<double>(b[i]));
    ++n;
  }
  return n > 0;
}
}  // namespace

double Metrics::MeanAbsoluteError(const std::vector<float>& result, const std::vector<float>& reference,
                                  const Mask& mask) {
  double sum = 0.0;
  if (!ForMasked(result, reference, mask, [&](double a, double b) { sum += std::fabs(a - b); })) return kNaN;
  // A true return means the loop reached the end of the mask, so Count() matches the number of
  // terms summed.
  return sum / static_cast<double>(mask.Count());
}

double Metrics::MaxAbsoluteError(const std::vector<float>& result, const std::vector<float>& reference,
                                 const Mask& mask) {
  double worst = 0.0;
  bool sawNaN = false;  // inf - inf
  auto visit = [&](double a, double b) {
    const double e = std::fabs(a - b);
    if (std::isnan(e))
      sawNaN = true;
    else if (e > worst)
      worst = e;
  };
  if (!ForMasked(result, reference, mask, visit) || sawNaN) return kNaN;
  return worst;
}

double Metrics::Psnr(const std::vector<float>& result, const std::vector<float>& reference, const Mask& mask,
                     double peak) {
  if (!(std::isfinite(peak) && peak > 0.0)) throw std::invalid_argument("Metrics: peak must be positive");
  double sum = 0.0;
  if (!ForMasked(result, reference, mask, [&](double a, double b) { sum += (a - b) * (a - b); })) return kNaN;
  const double mse = sum / static_cast<double>(mask.Count());
  if (std::isnan(mse)) return kNaN;
  return 10.0 * std::log10(peak * peak / mse);
}

double Metrics::Mean(const std::vector<float>& values, const Mask& mask) {
  CheckSize(values, mask);
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < mask.Size(); ++i) {
    if (!mask[i]) continue;
    if (std::isnan(values[i])) return kNaN;
    sum += values[i];
    ++n;
  }
  return n > 0 ? sum / static_cast<double>(n) : kNaN;
}

}  // namespace tomoPhantom
