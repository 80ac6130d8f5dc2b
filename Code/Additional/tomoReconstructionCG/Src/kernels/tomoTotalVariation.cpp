#include "tomoTotalVariation.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
// Runs body(k0, k1) over ranges of slices on the machine's threads.
template <class Body>
void ForSlices(int slices, Body&& body) {
  const int threads =
      std::max(1, std::min<int>(slices, static_cast<int>(std::thread::hardware_concurrency())));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    const int k0 = slices * t / threads;
    const int k1 = slices * (t + 1) / threads;
    pool.emplace_back([&body, k0, k1] { body(k0, k1); });
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
}

struct Differences {
  const float* v;
  int w, h, d;
  bool planar;
  std::size_t at(int i, int j, int k) const { return (static_cast<std::size_t>(k) * h + j) * w + i; }
  // Forward differences of voxel (i, j, k), zero at the last voxel of an axis.
  void Of(int i, int j, int k, double& dx, double& dy, double& dz) const {
    const double c = v[at(i, j, k)];
    dx = i + 1 < w ? v[at(i + 1, j, k)] - c : 0.0;
    dy = j + 1 < h ? v[at(i, j + 1, k)] - c : 0.0;
    dz = !planar && k + 1 < d ? v[at(i, j, k + 1)] - c : 0.0;
  }
};
}  // namespace

double tomoTotalVariation(const std::vector<float>& volume, const tomoVoxelGrid& grid, bool planar,
                          double eps) {
  const Differences diff{volume.data(), grid.Width, grid.Height, grid.Slices, planar};
  double total = 0.0;
  for (int k = 0; k < grid.Slices; ++k)
    for (int j = 0; j < grid.Height; ++j)
      for (int i = 0; i < grid.Width; ++i) {
        double dx, dy, dz;
        diff.Of(i, j, k, dx, dy, dz);
        total += std::sqrt(dx * dx + dy * dy + dz * dz + eps * eps);
      }
  return total;
}

void tomoTotalVariationGradient(const std::vector<float>& volume, const tomoVoxelGrid& grid, bool planar,
                                double eps, std::vector<float>& gradient) {
  gradient.assign(volume.size(), 0.0f);
  const Differences diff{volume.data(), grid.Width, grid.Height, grid.Slices, planar};
  const double e2 = eps * eps;
  // d TV / d v(i,j,k): from its own term and from the terms of its three
  // backward neighbours, whose forward differences it ends.
  ForSlices(grid.Slices, [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k)
      for (int j = 0; j < grid.Height; ++j)
        for (int i = 0; i < grid.Width; ++i) {
          double dx, dy, dz;
          diff.Of(i, j, k, dx, dy, dz);
          double g = -(dx + dy + dz) / std::sqrt(dx * dx + dy * dy + dz * dz + e2);
          if (i > 0) {
            diff.Of(i - 1, j, k, dx, dy, dz);
            g += dx / std::sqrt(dx * dx + dy * dy + dz * dz + e2);
          }
          if (j > 0) {
            diff.Of(i, j - 1, k, dx, dy, dz);
            g += dy / std::sqrt(dx * dx + dy * dy + dz * dz + e2);
          }
          if (!planar && k > 0) {
            diff.Of(i, j, k - 1, dx, dy, dz);
            g += dz / std::sqrt(dx * dx + dy * dy + dz * dz + e2);
          }
          gradient[diff.at(i, j, k)] = static_cast<float>(g);
        }
  });
}
