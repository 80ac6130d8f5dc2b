/*
 * Turns line integrals into 16-bit detector counts by exponential attenuation, i0 * exp(-p),
 * rounded and clamped; i0 = 1000 and p = 1 give 368.
 */
#include "tomoPhantom/Intensity.h"

#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

std::vector<std::uint16_t> ToIntensity(const std::vector<float>& lineIntegrals, double i0) {
  if (!(std::isfinite(i0) && i0 > 0.0))
    throw std::invalid_argument("ToIntensity: i0 must be positive and finite");
  std::vector<std::uint16_t> out(lineIntegrals.size());
  for (std::size_t i = 0; i < lineIntegrals.size(); ++i) {
    const double p = lineIntegrals[i];
    // NaN would fail both clamp comparisons below and reach the integer cast, which is undefined
    // for it.
    if (std::isnan(p)) throw std::invalid_argument("ToIntensity: line integral is NaN");
    // exp(-inf) = 0 and exp(+inf) = inf both land on the clamp limits.
    const double counts = std::round(i0 * std::exp(-p));
    out[i] = static_cast<std::uint16_t>(counts <= 0.0 ? 0.0 : counts >= 65535.0 ? 65535.0 : counts);
  }
  return out;
}

}  // namespace tomoPhantom
