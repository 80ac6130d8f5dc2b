#include "tomoRayScatter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <thread>

namespace {
struct Float3 {
  float x, y, z;
};

Float3 ToFloat(const double v[3]) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// One slab as the forward program sees it: the box the rays are clipped to,
// and the texture that holds the slab with a slice beyond each side.
struct Slab {
  Float3 BoxMin, BoxMax, TexOrigin, TexScale;
  int FirstSlice;  // the texture's slice 0
  int Depth;       // the texture's slices
};

// Adds `value` times the linear weights of the texel coordinate `u`
// (texel centres at i + 0.5, clamped to the edge as the textures are) to the
// two texels it falls between.
inline void LinearTaps(float u, int size, int index[2], float weight[2]) {
  const float a = u - 0.5f;
  const float f = std::floor(a);
  const float frac = a - f;
  const int i0 = static_cast<int>(f);
  index[0] = std::min(std::max(i0, 0), size - 1);
  index[1] = std::min(std::max(i0 + 1, 0), size - 1);
  weight[0] = 1.0f - frac;
  weight[1] = frac;
}

// The forward program's ray of pixel (c, r) through `slab`, its samples'
// values scattered into `volume` with weight `value` h each.
void ScatterRay(const tomoProjectionView& view, const Slab& slab, const tomoVoxelGrid& grid, float maxStep,
                float c, float r, float value, float* volume) {
  const Float3 source = ToFloat(view.Source);
  const Float3 rowShift = ToFloat(view.SourceRowStep);
  const Float3 origin = ToFloat(view.DetectorOrigin);
  const Float3 column = ToFloat(view.ColumnStep);
  const Float3 row = ToFloat(view.RowStep);
  const Float3 s = {source.x + r * rowShift.x, source.y + r * rowShift.y, source.z + r * rowShift.z};
  Float3 d = {origin.x + c * column.x + r * row.x - s.x, origin.y + c * column.y + r * row.y - s.y,
              origin.z + c * column.z + r * row.z - s.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / length, d.y / length, d.z / length};
  const auto inverse = [](float v) { return (v >= 0.0f ? 1.0f : -1.0f) / std::max(std::fabs(v), 1e-9f); };
  const Float3 inv = {inverse(d.x), inverse(d.y), inverse(d.z)};
  const float ta[3] = {(slab.BoxMin.x - s.x) * inv.x, (slab.BoxMin.y - s.y) * inv.y,
                       (slab.BoxMin.z - s.z) * inv.z};
  const float tb[3] = {(slab.BoxMax.x - s.x) * inv.x, (slab.BoxMax.y - s.y) * inv.y,
                       (slab.BoxMax.z - s.z) * inv.z};
  float t0 = 0.0f;
  float t1 = std::min(std::max(ta[0], tb[0]), std::min(std::max(ta[1], tb[1]), std::max(ta[2], tb[2])));
  for (int k = 0; k < 3; ++k) {
    t0 = std::max(t0, std::min(ta[k], tb[k]));
  }
  if (!(t1 > t0)) {
    return;
  }
  const float n = std::ceil((t1 - t0) / maxStep);
  const float h = (t1 - t0) / n;
  const float start = t0 + 0.5f * h;
  Float3 p = {(s.x + start * d.x - slab.TexOrigin.x) * slab.TexScale.x,
              (s.y + start * d.y - slab.TexOrigin.y) * slab.TexScale.y,
              (s.z + start * d.z - slab.TexOrigin.z) * slab.TexScale.z};
  const Float3 dp = {h * d.x * slab.TexScale.x, h * d.y * slab.TexScale.y, h * d.z * slab.TexScale.z};
  const float w = value * h;
  const std::size_t sliceSize = grid.SliceSize();
  const int steps = static_cast<int>(n);
  for (int i = 0; i < steps; ++i) {
    int ix[2], iy[2], iz[2];
    float wx[2], wy[2], wz[2];
    LinearTaps(p.x * grid.Width, grid.Width, ix, wx);
    LinearTaps(p.y * grid.Height, grid.Height, iy, wy);
    LinearTaps(p.z * slab.Depth, slab.Depth, iz, wz);
    for (int a = 0; a < 2; ++a) {
      float* plane = volume + sliceSize * static_cast<std::size_t>(slab.FirstSlice + iz[a]);
      for (int b = 0; b < 2; ++b) {
        float* line = plane + static_cast<std::size_t>(iy[b]) * grid.Width;
        const float zy = w * wz[a] * wy[b];
        line[ix[0]] += zy * wx[0];
        line[ix[1]] += zy * wx[1];
      }
    }
    p = {p.x + dp.x, p.y + dp.y, p.z + dp.z};
  }
}
}  // namespace

void tomoRayScatter(const tomoProjectionGeometry& views, const tomoVoxelGrid& grid, int slabSlices,
                    const float* projections, float* volume, const std::vector<int>& list, int workers) {
  const std::size_t size = grid.Size();
  std::fill(volume, volume + size, 0.0f);
  const int count = list.empty() ? static_cast<int>(views.Views.size()) : static_cast<int>(list.size());
  if (count == 0 || size == 0) {
    return;
  }
  const double dz = grid.Dz();
  const double smallest =
      views.RowsAreSlices ? std::min(grid.Dx(), grid.Dy()) : std::min(grid.Dx(), std::min(grid.Dy(), dz));
  const float maxStep = static_cast<float>(0.5 * smallest);
  const int slabSize = slabSlices > 0 ? std::min(slabSlices, grid.Slices) : grid.Slices;
  std::vector<Slab> slabs;
  for (int k0 = 0; k0 < grid.Slices; k0 += slabSize) {
    const int slices = std::min(slabSize, grid.Slices - k0);
    const int first = std::max(0, k0 - 1);
    const int last = std::min(grid.Slices, k0 + slices + 1);
    const double boxMin[3] = {grid.Fov[0], grid.Fov[2], grid.Fov[4] + k0 * dz};
    const double boxMax[3] = {grid.Fov[1], grid.Fov[3], grid.Fov[4] + (k0 + slices) * dz};
    const double texOrigin[3] = {grid.Fov[0], grid.Fov[2], grid.Fov[4] + first * dz};
    const double texScale[3] = {1.0 / (grid.Fov[1] - grid.Fov[0]), 1.0 / (grid.Fov[3] - grid.Fov[2]),
                                1.0 / ((last - first) * dz)};
    slabs.push_back(
        {ToFloat(boxMin), ToFloat(boxMax), ToFloat(texOrigin), ToFloat(texScale), first, last - first});
  }

  const std::size_t image = static_cast<std::size_t>(views.Columns) * views.Rows;
  const int threads = std::max(1, std::min(workers, count));
  std::vector<std::vector<float>> shares(static_cast<std::size_t>(threads - 1),
                                         std::vector<float>(size, 0.0f));
  const auto work = [&](int worker) {
    float* target = worker == 0 ? volume : shares[static_cast<std::size_t>(worker - 1)].data();
    for (int q = worker; q < count; q += threads) {
      const int index = list.empty() ? q : list[static_cast<std::size_t>(q)];
      const tomoProjectionView& view = views.Views[static_cast<std::size_t>(index)];
      const float* pixels = projections + image * static_cast<std::size_t>(q);
      for (int r = 0; r < views.Rows; ++r) {
        for (int c = 0; c < views.Columns; ++c) {
          const float value = pixels[static_cast<std::size_t>(r) * views.Columns + c];
          if (value == 0.0f) {
            continue;
          }
          for (const Slab& slab : slabs) {
            ScatterRay(view, slab, grid, maxStep, static_cast<float>(c), static_cast<float>(r), value,
                       target);
          }
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (int worker = 1; worker < threads; ++worker) {
    pool.emplace_back(work, worker);
  }
  work(0);
  for (std::thread& thread : pool) {
    thread.join();
  }
  for (const std::vector<float>& share : shares) {
    for (std::size_t i = 0; i < size; ++i) {
      volume[i] += share[i];
    }
  }
}
