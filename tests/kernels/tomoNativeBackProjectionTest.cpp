// The processor backprojection kernel on every instruction set this build
// dispatches to (the scalar fallback included), against a double-precision
// evaluation of the GPU's sampling rule written from its definition: s = x/w
// and t = y/w clamped to [0, 1], texels past the image a zero border, linear
// blending around (s N - 0.5, t M - 0.5) or the texel floor(s N) clamped,
// each sample weighted by 1 / w^2.
#include <gtest/gtest.h>

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tomoNativeBackProjection.h"

namespace {
struct KernelCase {
  const char* Name;
  int Columns, Rows;
  bool TwoD, Linear;
  int FirstRow, WindowRows;  // the rows an upload holds (the rest read zero)
  double Reach;              // how far past the detector the line of voxels projects (1: to its edges)
};

// A smooth image with a step, so that the blend weights matter everywhere.
std::vector<float> Image(int columns, int rows) {
  std::vector<float> image(static_cast<std::size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      image[static_cast<std::size_t>(r) * columns + c] =
          static_cast<float>(std::sin(0.37 * c + 0.11 * r) + (c > columns / 2 ? 1.5 : 0.0) + 0.1 * r);
  return image;
}

double Texel(const std::vector<float>& image, int columns, int rows, int firstRow, int windowRows, int c,
             int r) {
  if (c < 0 || c >= columns || r < 0 || r >= rows || r < firstRow || r >= firstRow + windowRows) return 0.0;
  return image[static_cast<std::size_t>(r - firstRow) * columns + c];
}

double Sample(const KernelCase& k, const std::vector<float>& image, double s, double t) {
  s = std::min(std::max(s, 0.0), 1.0);
  t = std::min(std::max(t, 0.0), 1.0);
  const int rows = k.TwoD ? k.Rows : 1;
  if (!k.Linear) {
    const int c = std::min(static_cast<int>(std::floor(s * k.Columns)), k.Columns - 1);
    const int r = k.TwoD ? std::min(static_cast<int>(std::floor(t * rows)), rows - 1) : 0;
    return Texel(image, k.Columns, rows, k.FirstRow, k.WindowRows, c, r);
  }
  const double u = s * k.Columns - 0.5;
  const int c0 = static_cast<int>(std::floor(u));
  const double fu = u - c0;
  auto row = [&](int r) {
    return (1.0 - fu) * Texel(image, k.Columns, rows, k.FirstRow, k.WindowRows, c0, r) +
           fu * Texel(image, k.Columns, rows, k.FirstRow, k.WindowRows, c0 + 1, r);
  };
  if (!k.TwoD) return row(0);
  const double v = t * rows - 0.5;
  const int r0 = static_cast<int>(std::floor(v));
  const double fv = v - r0;
  return (1.0 - fv) * row(r0) + fv * row(r0 + 1);
}

class NativeKernel : public ::testing::TestWithParam<KernelCase> {};
}  // namespace

TEST_P(NativeKernel, EveryInstructionSetFollowsTheGpuSamplingRule) {
  const KernelCase& k = GetParam();
  const int rows = k.TwoD ? k.Rows : 1;
  const std::vector<float> image = Image(k.Columns, k.WindowRows);
  std::vector<float> pairs(tomoNativeImageFloats(k.Columns, rows), 0.0f);
  tomoNativeStoreImage(image.data(), k.Columns, rows, k.FirstRow, k.WindowRows, pairs.data());

  // 11 projections (a group of 8 and a partial one of 3) of a perspective
  // view: s and t run over [0.5 - Reach / 2, 0.5 + Reach / 2] along the
  // line and w over [0.8, 1.25].
  const int voxels = 48, count = 11;
  std::vector<tomoNativeProjection> projections(count);
  for (int p = 0; p < count; ++p) {
    tomoNativeProjection& m = projections[static_cast<std::size_t>(p)];
    m.Pairs = pairs.data();
    const double dw = (0.45 + 0.01 * p) / voxels;
    m.W[0] = dw;
    m.W[3] = 0.8;
    // s runs from s0 at voxel 0 to s0 + Reach at voxel `voxels`,
    // monotonically (a ratio of two linear functions).
    const double s0 = 0.5 - 0.5 * k.Reach + 0.013 * p;
    m.S[0] = s0 * dw + k.Reach * (0.8 + dw * voxels) / voxels;
    m.S[3] = s0 * 0.8;
    const double t0 = 0.5 + 0.2 * std::sin(p);
    m.T[0] = t0 * dw + 0.3 / voxels;
    m.T[2] = 0.01;
    m.T[3] = t0 * 0.8;
  }
  const double z = 1.0;
  tomoNativeSampling sampling;
  sampling.Columns = k.Columns;
  sampling.Rows = rows;
  sampling.TwoD = k.TwoD;
  sampling.Linear = k.Linear;
  sampling.GroupSize = 8;

  std::vector<double> reference(voxels, 0.0);
  double peak = 0.0;
  for (int i = 0; i < voxels; ++i) {
    for (const tomoNativeProjection& m : projections) {
      const double w = m.W[0] * i + m.W[2] * z + m.W[3];
      const double s = (m.S[0] * i + m.S[2] * z + m.S[3]) / w;
      const double t = (m.T[0] * i + m.T[2] * z + m.T[3]) / w;
      reference[static_cast<std::size_t>(i)] += Sample(k, image, s, t) / (w * w);
    }
    peak = std::max(peak, std::fabs(reference[static_cast<std::size_t>(i)]));
  }
  ASSERT_GT(peak, 0.0);

  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(tomoNativeInstructionSet());
    // Sums start where an earlier pass left them.
    std::vector<float> sums(voxels, 0.25f);
    tomoNativeBackProjectLine(sampling, projections.data(), count, 0.0, 1.0, 0.0, z, voxels, sums.data());
    double largest = 0.0;
    for (int i = 0; i < voxels; ++i)
      largest = std::max(largest, std::fabs(sums[static_cast<std::size_t>(i)] - 0.25 -
                                            reference[static_cast<std::size_t>(i)]));
    // Nearest sampling may take the neighbour of a texel boundary a
    // coordinate falls on within single-precision rounding: none does here.
    EXPECT_LE(largest, 1e-5 * peak) << "peak " << peak;
  }
  hwy::SetSupportedTargetsForTest(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeKernel,
                         ::testing::Values(
                             // Every sample inside the detector: the kernel leaves out the clamps.
                             KernelCase{"LinearInsideTheDetector", 37, 23, true, true, 0, 23, 0.5},
                             KernelCase{"NearestInsideTheDetector", 37, 23, true, false, 0, 23, 0.5},
                             KernelCase{"LinearReachingOneEdge", 37, 23, true, true, 0, 23, 0.9},
                             // The line reaches past both edges: the border blends in, then the
                             // clamped coordinate holds the edge's half value.
                             KernelCase{"LinearPastTheEdges", 37, 23, true, true, 0, 23, 1.6},
                             KernelCase{"NearestPastTheEdges", 40, 17, true, false, 0, 17, 1.6},
                             // An upload of rows 5 to 14 only: the other rows read as zero.
                             KernelCase{"RowWindow", 33, 30, true, true, 5, 10, 1.2},
                             // A fan-beam row: s only.
                             KernelCase{"FanBeamRowLinear", 64, 1, false, true, 0, 1, 1.4},
                             KernelCase{"FanBeamRowNearest", 64, 1, false, false, 0, 1, 1.4}),
                         [](const ::testing::TestParamInfo<KernelCase>& info) {
                           return std::string(info.param.Name);
                         });
