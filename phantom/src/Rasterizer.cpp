#include "tomoPhantom/Rasterizer.h"

#include <stdexcept>

#include "ParallelFor.h"

namespace tomoPhantom {

namespace {
void CheckSubsamples(int k) {
  if (k < 1) throw std::invalid_argument("Rasterizer: subsamples must be at least 1");
}

// Fractional index offsets, relative to the pixel centre, of a k-point lattice
// filling the pixel: (s + 0.5)/k - 0.5.
double Offset(int s, int k) { return (s + 0.5) / k - 0.5; }
}  // namespace

std::vector<float> Rasterizer::Rasterize(const Phantom2D& phantom, const Grid2D& grid, int subsamples) {
  grid.Validate();
  CheckSubsamples(subsamples);
  const int W = grid.width, H = grid.height, k = subsamples;
  std::vector<float> out(grid.Size());
  ParallelFor(H, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j)
      for (int i = 0; i < W; ++i) {
        double sum = 0.0;
        // One subsample falls on the pixel centre; with k = 2 the offsets are -0.25 and 0.25 of a
        // pixel along each axis.
        for (int sj = 0; sj < k; ++sj)
          for (int si = 0; si < k; ++si)
            sum += phantom.Value({grid.X(i + Offset(si, k)), grid.Y(j + Offset(sj, k))});
        // Multiplying as double keeps k * k from overflowing int.
        out[j * W + i] = static_cast<float>(sum / (double(k) * k));
      }
  });
  return out;
}

std::vector<float> Rasterizer::Rasterize(const Phantom3D& phantom, const Grid3D& grid, int subsamples) {
  grid.Validate();
  CheckSubsamples(subsamples);
  const Grid2D& g = grid.plane;
  const std::size_t W = g.width, H = g.height, k = subsamples;
  std::vector<float> out(grid.Size());
  ParallelFor(grid.slices * H, [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
      const std::size_t z = row / H, j = row % H;
      for (std::size_t i = 0; i < W; ++i) {
        double sum = 0.0;
        for (std::size_t sz = 0; sz < k; ++sz)
          for (std::size_t sj = 0; sj < k; ++sj)
            for (std::size_t si = 0; si < k; ++si)
              sum +=
                  phantom.Value({g.X(i + Offset(si, k)), g.Y(j + Offset(sj, k)), grid.Z(z + Offset(sz, k))});
        out[row * W + i] = static_cast<float>(sum / (double(k) * k * k));
      }
    }
  });
  return out;
}

}  // namespace tomoPhantom
