#ifndef tomoIdealConeProjection_h
#define tomoIdealConeProjection_h

// The ideal projector of a voxel volume, computed on the processor in double
// precision from its definition: the line integral, along every ray from the
// source to a pixel centre, of the volume's trilinear interpolant (voxel
// values at the voxel centres, constant beyond the outermost centres up to
// the box's faces).  Between two crossings of the ray with the planes of
// voxel centres the interpolant is a polynomial of degree three at most in
// the ray's length, which Simpson's rule integrates exactly; so the result
// is the interpolant's integral up to double rounding, with no step length
// of its own.  It shares nothing with the GPU projector but the volume.

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoVoxelGrid.h"

namespace iterative {

class IdealConeProjection {
 public:
  IdealConeProjection(const tomoVoxelGrid& grid, const std::vector<float>& volume)
      : grid_(grid), volume_(volume) {
    const int n[3] = {grid.Width, grid.Height, grid.Slices};
    for (int a = 0; a < 3; ++a) {
      n_[a] = n[a];
      lo_[a] = grid.Fov[2 * a];
      hi_[a] = grid.Fov[2 * a + 1];
      step_[a] = (hi_[a] - lo_[a]) / n[a];
    }
  }

  // Columns fastest, then rows, then projections, as the phantom's scans.
  std::vector<float> Scan(const tomoPhantom::ConeBeamGeometry& scan) const {
    const std::size_t frame = static_cast<std::size_t>(scan.columns) * scan.rows;
    std::vector<float> out(frame * scan.projections);
    const std::size_t lines = static_cast<std::size_t>(scan.projections) * scan.rows;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (std::size_t line = t; line < lines; line += threads) {
          const int p = static_cast<int>(line / scan.rows), r = static_cast<int>(line % scan.rows);
          const tomoPhantom::Vec3 s = scan.Source(p);
          for (int c = 0; c < scan.columns; ++c)
            out[line * scan.columns + c] = static_cast<float>(Ray(s, scan.DetectorPoint(p, r, c)));
        }
      });
    }
    for (std::thread& w : workers) w.join();
    return out;
  }

  // The integral from `from` along the half-line through `to`, in the grid's length unit.
  double Ray(const tomoPhantom::Vec3& from, const tomoPhantom::Vec3& to) const {
    const double s[3] = {from.x, from.y, from.z};
    double d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d) v /= length;
    // The box's entry and exit along the unit direction, from the source on.
    double t0 = 0.0, t1 = INFINITY;
    for (int a = 0; a < 3; ++a) {
      if (d[a] == 0.0) {
        if (s[a] < lo_[a] || s[a] > hi_[a]) return 0.0;
        continue;
      }
      double enter = (lo_[a] - s[a]) / d[a], leave = (hi_[a] - s[a]) / d[a];
      if (enter > leave) std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
    }
    if (!(t1 > t0)) return 0.0;
    // Breaks where the ray crosses a plane of voxel centres.
    std::vector<double> breaks{t0, t1};
    for (int a = 0; a < 3; ++a) {
      if (d[a] == 0.0) continue;
      const double g0 = Index(a, s[a] + t0 * d[a]), g1 = Index(a, s[a] + t1 * d[a]);
      const int first = static_cast<int>(std::ceil(std::min(g0, g1)));
      const int last = static_cast<int>(std::floor(std::max(g0, g1)));
      for (int k = std::max(first, 0); k <= std::min(last, n_[a] - 1); ++k) {
        const double t = (lo_[a] + (k + 0.5) * step_[a] - s[a]) / d[a];
        if (t > t0 && t < t1) breaks.push_back(t);
      }
    }
    std::sort(breaks.begin(), breaks.end());
    auto value = [&](double t) { return Interpolant(s[0] + t * d[0], s[1] + t * d[1], s[2] + t * d[2]); };
    double sum = 0.0, left = value(breaks[0]);
    for (std::size_t i = 1; i < breaks.size(); ++i) {
      const double a = breaks[i - 1], b = breaks[i];
      if (b <= a) continue;
      const double right = value(b);
      sum += (b - a) / 6.0 * (left + 4.0 * value(0.5 * (a + b)) + right);
      left = right;
    }
    return sum;
  }

 private:
  // Position along axis a in voxel-centre units (0 at the first centre).
  double Index(int a, double x) const { return (x - lo_[a]) / step_[a] - 0.5; }

  double Interpolant(double x, double y, double z) const {
    const double g[3] = {Index(0, x), Index(1, y), Index(2, z)};
    int i[3];
    double w[3];
    for (int a = 0; a < 3; ++a) {
      const double c = std::min(std::max(g[a], 0.0), static_cast<double>(n_[a] - 1));
      i[a] = std::min(static_cast<int>(std::floor(c)), std::max(n_[a] - 2, 0));
      w[a] = n_[a] > 1 ? c - i[a] : 0.0;
    }
    double v = 0.0;
    for (int dz = 0; dz < 2; ++dz)
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const double weight =
              (dx ? w[0] : 1.0 - w[0]) * (dy ? w[1] : 1.0 - w[1]) * (dz ? w[2] : 1.0 - w[2]);
          if (weight == 0.0) continue;
          const std::size_t index =
              (static_cast<std::size_t>(i[2] + dz) * n_[1] + (i[1] + dy)) * n_[0] + (i[0] + dx);
          v += weight * volume_[index];
        }
    return v;
  }

  tomoVoxelGrid grid_;
  const std::vector<float>& volume_;
  int n_[3];
  double lo_[3], hi_[3], step_[3];
};

}  // namespace iterative

#endif
