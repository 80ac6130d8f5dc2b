// Masks and accuracy metrics on small arrays worked out by hand.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/Metrics.h"

using tomoPhantom::Grid2D;
using tomoPhantom::Grid3D;
using tomoPhantom::Mask;
using tomoPhantom::Metrics;

namespace {

Grid2D Square4() {
  Grid2D g;  // centres at -0.75, -0.25, 0.25, 0.75 on both axes
  g.x0 = -1.0;
  g.x1 = 1.0;
  g.y0 = -1.0;
  g.y1 = 1.0;
  g.width = 4;
  g.height = 4;
  return g;
}

std::vector<std::size_t> Members(const Mask& m) {
  std::vector<std::size_t> in;
  for (std::size_t i = 0; i < m.Size(); ++i)
    if (m[i]) in.push_back(i);
  return in;
}

TEST(MaskRegions, PixelsWhoseCentresLieInside) {
  const Grid2D g = Square4();
  // Radius 0.5 holds only the four centres at (+-0.25, +-0.25).
  EXPECT_EQ(Members(Mask::Circle(g, 0.5)), (std::vector<std::size_t>{5, 6, 9, 10}));
  // Radius 0.8 adds the eight at distance sqrt(0.625) = 0.79, not the corners.
  EXPECT_EQ(Mask::Circle(g, 0.8).Count(), 12u);
  // A disk of radius 0.1 at the centre of pixel (3, 0).
  EXPECT_EQ(Members(Mask::Disk(g, {0.75, -0.75}, 0.1)), (std::vector<std::size_t>{3}));
  EXPECT_EQ(Members(Mask::Box(g, 1, 3, 2, 4)), (std::vector<std::size_t>{9, 10, 13, 14}));

  Grid3D v;
  v.plane = g;
  v.z0 = 0.0;
  v.z1 = 3.0;
  v.slices = 3;  // slice centres at 0.5, 1.5, 2.5
  EXPECT_EQ(Mask::Cylinder(v, 0.5).Count(), 12u);
  EXPECT_EQ(Members(Mask::Slab(v, 1, 2) & Mask::Cylinder(v, 0.5)),
            (std::vector<std::size_t>{21, 22, 25, 26}));
  EXPECT_EQ(Members(Mask::Ball(v, {0.25, 0.25, 2.5}, 0.2)), (std::vector<std::size_t>{32 + 10}));
  EXPECT_EQ(Members(Mask::Box(v, 0, 1, 0, 1, 2, 3)), (std::vector<std::size_t>{32}));

  EXPECT_THROW(Mask::Box(g, 0, 5, 0, 1), std::invalid_argument);
  EXPECT_THROW(Mask::Slab(v, 2, 1), std::invalid_argument);
  EXPECT_THROW(Mask::All(3) & Mask::All(4), std::invalid_argument);
}

// The analytic field of view against a brute-force walk round the circle: each
// voxel centre projected from 7200 source positions by the projector's own
// frame and detector formulas.  An offset detector makes the two sides and the
// top and bottom differ, so a sign or a side mixed up shows.
TEST(MaskRegions, ConeBeamFieldOfViewIsWhatTheDetectorSeesFromEveryAngle) {
  tomoPhantom::ConeBeamGeometry geometry;
  geometry.sourceToCenter = 100.0;
  geometry.sourceToDetector = 180.0;
  geometry.columns = 20;
  geometry.rows = 12;
  geometry.detectorWidth = 100.0;
  geometry.detectorHeight = 48.0;
  geometry.columnOffset = 1.5;
  geometry.rowOffset = -0.75;
  Grid3D grid;
  grid.plane.x0 = -27.0;
  grid.plane.x1 = 25.0;
  grid.plane.y0 = -26.0;
  grid.plane.y1 = 26.0;
  grid.plane.width = 24;
  grid.plane.height = 25;
  grid.z0 = -18.0;
  grid.z1 = 16.0;
  grid.slices = 17;

  const double pitchU = geometry.detectorWidth / geometry.columns;
  const double pitchV = geometry.detectorHeight / geometry.rows;
  const double uHigh = geometry.ColumnPosition(0) + pitchU / 2,
               uLow = geometry.ColumnPosition(19) - pitchU / 2;
  const double vHigh = geometry.RowPosition(0) + pitchV / 2, vLow = geometry.RowPosition(11) - pitchV / 2;
  auto seenFromEveryAngle = [&](double x, double y, double z) {
    const int steps = 7200;
    for (int a = 0; a < steps; ++a) {
      const double t = 2.0 * 3.14159265358979323846 * a / steps;
      const double xr = x * std::cos(t) - y * std::sin(t), yr = x * std::sin(t) + y * std::cos(t);
      const double depth = geometry.sourceToCenter + xr;
      const double u = geometry.sourceToDetector * yr / depth, v = geometry.sourceToDetector * z / depth;
      if (depth <= 0.0 || u < uLow || u > uHigh || v < vLow || v > vHigh) return false;
    }
    return true;
  };

  const Mask mask = Mask::ConeBeamFieldOfView(grid, geometry);
  ASSERT_EQ(mask.Size(), grid.Size());
  std::size_t n = 0, disagreements = 0;
  for (int k = 0; k < grid.slices; ++k)
    for (int j = 0; j < grid.plane.height; ++j)
      for (int i = 0; i < grid.plane.width; ++i, ++n)
        if (mask[n] != seenFromEveryAngle(grid.plane.X(i), grid.plane.Y(j), grid.Z(k))) {
          ++disagreements;
          ADD_FAILURE() << "voxel (" << i << ", " << j << ", " << k << ")";
        }
  EXPECT_EQ(disagreements, 0u);
  // Neither empty nor everything: the edges of the region were exercised.
  EXPECT_GT(mask.Count(), grid.Size() / 10);
  EXPECT_LT(mask.Count(), grid.Size() * 9 / 10);
}

class MetricsOnArrays : public testing::Test {
 protected:
  // Errors 0, 0.5, 1, 0, 2; the last pixel is left out by `someMask`.
  std::vector<float> result{1.0f, 2.0f, 3.0f, 4.0f, 7.0f};
  std::vector<float> reference{1.0f, 2.5f, 2.0f, 4.0f, 5.0f};
  Mask allMask = Mask::All(5);
  Mask someMask = Mask::Box(Grid2D{0.0, 1.0, 0.0, 1.0, 5, 1, tomoPhantom::RowOrder::YMinFirst}, 0, 4, 0, 1);
};

TEST_F(MetricsOnArrays, HandValues) {
  EXPECT_DOUBLE_EQ(Metrics::MeanAbsoluteError(result, reference, allMask), 3.5 / 5);
  EXPECT_DOUBLE_EQ(Metrics::MeanAbsoluteError(result, reference, someMask), 1.5 / 4);
  EXPECT_DOUBLE_EQ(Metrics::MaxAbsoluteError(result, reference, allMask), 2.0);
  EXPECT_DOUBLE_EQ(Metrics::MaxAbsoluteError(result, reference, someMask), 1.0);
  // Mean squared error over the mask 1.25 / 4; peak 2: 10 log10(4 / 0.3125).
  EXPECT_NEAR(Metrics::Psnr(result, reference, someMask, 2.0), 11.0720996964786, 1e-10);
  EXPECT_EQ(Metrics::Psnr(reference, reference, allMask, 2.0), INFINITY);
  EXPECT_DOUBLE_EQ(Metrics::Mean(result, someMask), 2.5);
  EXPECT_DOUBLE_EQ(Metrics::Mean(reference, allMask), 14.5 / 5);
}

using Metric = std::function<double(const std::vector<float>&, const std::vector<float>&, const Mask&)>;

struct MetricCase {
  std::string name;
  Metric metric;
};

class MetricNaN : public testing::TestWithParam<MetricCase> {
 protected:
  std::vector<float> clean{1.0f, 2.0f, 3.0f, 4.0f};
  Mask firstThree = Mask::Box(Grid2D{0.0, 1.0, 0.0, 1.0, 4, 1, tomoPhantom::RowOrder::YMinFirst}, 0, 3, 0, 1);
};

// A NaN inside the mask, in either array, must make the figure NaN so that a
// bound like EXPECT_LT(figure, b) fails; outside the mask it must not matter.
// An empty mask compares nothing and must not pass for a perfect result.
TEST_P(MetricNaN, NaNInsideMaskPoisonsTheFigure) {
  const Metric& metric = GetParam().metric;
  std::vector<float> poisonedInside = clean, poisonedOutside = clean;
  poisonedInside[1] = NAN;
  poisonedOutside[3] = NAN;
  EXPECT_TRUE(std::isnan(metric(poisonedInside, clean, firstThree)));
  EXPECT_TRUE(std::isnan(metric(clean, poisonedInside, firstThree)));
  EXPECT_FALSE(std::isnan(metric(poisonedOutside, clean, firstThree)));
  EXPECT_TRUE(std::isnan(
      metric(clean, clean,
             firstThree &
                 Mask::Box(Grid2D{0.0, 1.0, 0.0, 1.0, 4, 1, tomoPhantom::RowOrder::YMinFirst}, 3, 4, 0, 1))));
  // inf - inf is NaN as well.
  std::vector<float> infinite = clean;
  infinite[0] = INFINITY;
  EXPECT_TRUE(std::isnan(metric(infinite, infinite, firstThree)));
  EXPECT_THROW(metric(std::vector<float>(3, 0.0f), clean, firstThree), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, MetricNaN,
    testing::Values(MetricCase{"MeanAbsoluteError", &Metrics::MeanAbsoluteError},
                    MetricCase{"MaxAbsoluteError", &Metrics::MaxAbsoluteError},
                    MetricCase{"Psnr", [](const std::vector<float>& a, const std::vector<float>& b,
                                          const Mask& m) { return Metrics::Psnr(a, b, m, 2.0); }},
                    MetricCase{"MeanOfDifference",
                               [](const std::vector<float>& a, const std::vector<float>& b, const Mask& m) {
                                 if (a.size() != b.size()) throw std::invalid_argument("sizes");
                                 std::vector<float> d(a.size());
                                 for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
                                 return Metrics::Mean(d, m);
                               }}),
    [](const testing::TestParamInfo<MetricCase>& i) { return i.param.name; });

}  // namespace
