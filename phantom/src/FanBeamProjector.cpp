#include "tomoPhantom/FanBeamProjector.h"

#include <cmath>
#include <stdexcept>

#include "ParallelFor.h"

namespace tomoPhantom {

FanBeamProjector::FanBeamProjector(const FanBeamGeometry& geometry) : geometry_(geometry) {
  geometry_.Validate();
}

std::vector<float> FanBeamProjector::Sinogram(const Phantom2D& phantom) const {
  return Stack(phantom, {1.0});
}

std::vector<float> FanBeamProjector::Stack(const Phantom2D& phantom,
                                           const std::vector<double>& sliceScales) const {
  for (double s : sliceScales)
    if (!std::isfinite(s)) throw std::invalid_argument("FanBeamProjector: slice scales must be finite");
  // The phantom is the same in every slice, so one sinogram in double precision
  // serves them all; each slice is rounded to float only after its scaling.
  const std::size_t P = geometry_.projections, N = geometry_.channels;
  std::vector<double> sinogram(P * N);
  ParallelFor(P, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const Vec2 source = geometry_.Source(static_cast<int>(p));
      for (std::size_t j = 0; j < N; ++j)
        sinogram[p * N + j] =
            phantom.RayIntegral(source, geometry_.DetectorPoint(static_cast<int>(p), static_cast<int>(j)));
    }
  });
  std::vector<float> out(sliceScales.size() * P * N);
  for (std::size_t s = 0; s < sliceScales.size(); ++s)
    for (std::size_t i = 0; i < P * N; ++i)
      out[s * P * N + i] = static_cast<float>(sliceScales[s] * sinogram[i]);
  return out;
}

}  // namespace tomoPhantom
