#ifndef tomoReferenceFanBeamFbp_h
#define tomoReferenceFanBeamFbp_h

// A fan-beam filtered backprojection in double precision, voxel-driven and
// written from the textbook formula, sharing no code with the library's
// filters: it lets the redundancy weights be judged on analytic phantoms
// without a graphics processor.

#include "tomoPhantom/FanBeamGeometry.h"
#include "tomoPhantom/Grid2D.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <vector>

namespace tomoReferenceFanBeamFbp {
const double Pi = 3.14159265358979323846;

// Fan angle atan(v / D) of data channel j of the geometry.
inline double ChannelFanAngle(const tomoPhantom::FanBeamGeometry& g, int channel) {
  return std::atan(g.ChannelPosition(channel) / g.sourceToDetector);
}

// Fan angles of the detector's two outer edges, low first.
inline void EdgeFanAngles(const tomoPhantom::FanBeamGeometry& g, double& low, double& high) {
  const double first = (0.5 + static_cast<double>(g.channelOffset) / g.channels) * g.detectorWidth;
  const double last = first - g.detectorWidth;
  low = std::atan(last / g.sourceToDetector);
  high = std::atan(first / g.sourceToDetector);
}

// The slice from `sinogram` (P rows of N line integrals), each sample
// multiplied by factors[p * N + j] (all 1 when factors is empty) before the
// cosine weight and the ramp filter; the backprojection gives every
// projection pi / P, half the step of a full turn, so a factor of 1 is the
// full-turn reconstruction.  Ramp: the band-limited Ram-Lak kernel of the
// channel pitch at the axis, convolved over the whole row.
inline std::vector<double> Reconstruct(const tomoPhantom::FanBeamGeometry& g,
                                       const std::vector<float>& sinogram, const std::vector<float>& factors,
                                       const tomoPhantom::Grid2D& grid) {
  const int n = g.channels;
  const double r = g.sourceToCenter;
  const double magnification = r / g.sourceToDetector;
  const double pitch = g.detectorWidth / n * magnification;  // at the axis
  // The filtered row is needed on both sides of the axis as far as the
  // detector reaches on either: a shifted detector's row is filtered onto
  // channels -pad to n - 1 + pad (the data being zero beyond its own).
  const int pad = 2 * std::abs(g.channelOffset);
  const int reach = n + pad;
  std::vector<double> kernel(static_cast<std::size_t>(2 * reach - 1));
  for (int d = -(reach - 1); d <= reach - 1; ++d) {
    double h = 0.0;
    if (d == 0)
      h = 0.25;
    else if (d % 2 != 0)
      h = -1.0 / (Pi * Pi * d * d);
    kernel[static_cast<std::size_t>(d + reach - 1)] = h / (pitch * pitch);
  }

  std::vector<double> image(grid.Size(), 0.0);
  std::vector<double> weighted(static_cast<std::size_t>(n));
  std::vector<double> filtered(static_cast<std::size_t>(n + 2 * pad));  // channel j at j + pad
  for (int p = 0; p < g.projections; ++p) {
    for (int j = 0; j < n; ++j) {
      const double s = g.ChannelPosition(j) * magnification;
      const double factor = factors.empty() ? 1.0 : factors[static_cast<std::size_t>(p) * n + j];
      weighted[j] = factor * r / std::sqrt(r * r + s * s) * sinogram[static_cast<std::size_t>(p) * n + j];
    }
    for (int j = -pad; j < n + pad; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += weighted[k] * kernel[static_cast<std::size_t>(j - k + reach - 1)];
      filtered[static_cast<std::size_t>(j + pad)] = sum * pitch;
    }
    const double theta = g.AngleDeg(p) * Pi / 180.0;
    const double c = std::cos(theta), sn = std::sin(theta);
    for (int row = 0; row < grid.height; ++row) {
      for (int col = 0; col < grid.width; ++col) {
        const double x = grid.X(col), y = grid.Y(row);
        const double u = x * c - y * sn, v = x * sn + y * c;
        const double s = v * r / (r + u);
        // Channel j lies at s = (0.5 - (j - offset + 0.5) / N) W m.
        const double j = (0.5 - s / (g.detectorWidth * magnification)) * n + g.channelOffset - 0.5;
        const int j0 = static_cast<int>(std::floor(j));
        const double t = j - j0;
        double value = 0.0;
        if (j0 >= -pad && j0 < n + pad) value += (1.0 - t) * filtered[static_cast<std::size_t>(j0 + pad)];
        if (j0 + 1 >= -pad && j0 + 1 < n + pad) value += t * filtered[static_cast<std::size_t>(j0 + 1 + pad)];
        image[static_cast<std::size_t>(row) * grid.width + col] +=
            (Pi / g.projections) * r * r / ((r + u) * (r + u)) * value;
      }
    }
  }
  return image;
}
}  // namespace tomoReferenceFanBeamFbp

#endif
