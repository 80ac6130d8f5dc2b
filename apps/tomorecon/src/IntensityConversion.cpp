#include "IntensityConversion.h"

#include <cmath>
#include <string>

#include "Error.h"

namespace tomorecon {
namespace {

float LineIntegral(double intensity, double level) {
  const double floor = 1e-6 * level;
  const double i = std::isnan(intensity) || intensity < floor ? floor : intensity;
  return static_cast<float>(std::log(level / i));
}

}  // namespace

SampleStack IntensityConversion::ToLineIntegrals(const SampleView& intensities, double level) {
  if (!(std::isfinite(level) && level > 0.0)) throw Error("the empty-scan level must be positive");
  SampleStack out(ElementType::Float32, intensities.Nx(), intensities.Ny(), intensities.Nz());
  out.dims = intensities.dims;
  float* p = reinterpret_cast<float*>(out.Bytes());
  for (std::size_t i = 0; i < intensities.Count(); ++i) p[i] = LineIntegral(intensities.Value(i), level);
  return out;
}

SampleStack IntensityConversion::ToLineIntegrals(const SampleView& intensities, const SampleView& emptyScan,
                                                 int frameWidth, int frameHeight) {
  const std::size_t frame = static_cast<std::size_t>(frameWidth) * frameHeight;
  const bool perSample = emptyScan.Count() == intensities.Count();
  if (!perSample && emptyScan.Count() != frame) {
    throw Error("the empty scan holds " + std::to_string(emptyScan.Count()) + " values; it must hold one frame (" +
                std::to_string(frame) + ") or as many as the data (" + std::to_string(intensities.Count()) + ")");
  }
  for (std::size_t i = 0; i < emptyScan.Count(); ++i) {
    const double v = emptyScan.Value(i);
    if (!(std::isfinite(v) && v > 0.0)) throw Error("the empty scan holds a value that is not positive (at sample " + std::to_string(i) + ")");
  }
  SampleStack out(ElementType::Float32, intensities.Nx(), intensities.Ny(), intensities.Nz());
  out.dims = intensities.dims;
  float* p = reinterpret_cast<float*>(out.Bytes());
  for (std::size_t i = 0; i < intensities.Count(); ++i) {
    p[i] = LineIntegral(intensities.Value(i), emptyScan.Value(perSample ? i : i % frame));
  }
  return out;
}

}  // namespace tomorecon
