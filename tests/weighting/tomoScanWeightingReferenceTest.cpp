// The redundancy weights judged on analytic phantoms with exact projections,
// through a double-precision textbook reconstruction (no GPU): a short scan
// and a shifted detector reconstruct about as well as a full scan on a
// centred detector wide enough to see the whole object.

#include "tomoRedundancyWeights.h"
#include "tomoReferenceFanBeamFbp.h"
#include "tomoWeightingScans.h"

#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

namespace {
namespace fbp = tomoReferenceFanBeamFbp;
using tomoPhantom::FanBeamGeometry;
using tomoPhantom::Grid2D;
using tomoPhantom::Mask;
using tomoPhantom::Metrics;

using tomoWeightingScans::FanScan;
using tomoWeightingScans::Pitch;
using tomoWeightingScans::ShortScanDegrees;
using tomoWeightingScans::SourceToCenter;
using tomoWeightingScans::SourceToDetector;

tomoRedundancyScan RedundancyOf(const FanBeamGeometry& g) {
  tomoRedundancyScan scan;
  scan.AngularRange = g.endAngleDeg - g.startAngleDeg;
  scan.Projections = g.projections;
  fbp::EdgeFanAngles(g, scan.EdgeFanAngleLow, scan.EdgeFanAngleHigh);
  scan.ShortScan = true;
  scan.OffsetDetector = true;
  return scan;
}

std::vector<float> FactorsOf(const FanBeamGeometry& g) {
  const tomoRedundancyScan scan = RedundancyOf(g);
  if (!tomoRedundancyWeightingApplies(scan)) return {};
  std::vector<double> gammas(static_cast<std::size_t>(g.channels));
  for (int j = 0; j < g.channels; ++j) gammas[j] = fbp::ChannelFanAngle(g, j);
  std::vector<float> factors(static_cast<std::size_t>(g.projections) * g.channels);
  tomoRedundancyFactors(scan, gammas.data(), g.channels, factors.data());
  return factors;
}

Grid2D Slice(double halfWidth, int pixels) {
  Grid2D grid;
  grid.x0 = grid.y0 = -halfWidth;
  grid.x1 = grid.y1 = halfWidth;
  grid.width = grid.height = pixels;
  return grid;
}

std::vector<float> Reconstruct(const FanBeamGeometry& g, const tomoPhantom::Phantom2D& phantom,
                               const Grid2D& grid, bool weighted = true) {
  const std::vector<float> sinogram = tomoPhantom::FanBeamProjector(g).Sinogram(phantom);
  const std::vector<double> image =
      fbp::Reconstruct(g, sinogram, weighted ? FactorsOf(g) : std::vector<float>(), grid);
  return std::vector<float>(image.begin(), image.end());
}

double HeadError(const FanBeamGeometry& g, double headRadius, const Grid2D& grid, bool weighted = true) {
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(headRadius);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 3);
  const Mask inside = Mask::Circle(grid, 0.95 * headRadius);
  return Metrics::MeanAbsoluteError(Reconstruct(g, head, grid, weighted), truth, inside);
}

double DiskMean(const FanBeamGeometry& g, const Grid2D& grid) {
  const std::vector<float> image = Reconstruct(g, tomoPhantom::UniformDisk(90.0, 1.0), grid);
  return Metrics::Mean(image, Mask::Circle(grid, 75.0));
}

// 256 channels of 1.875 see a radius of 500 sin(atan(240 / 1000)) = 116.7 at
// the axis; the fan angle is 26.99 degrees, so the shortest short scan is
// 206.99 degrees and the checked ones are 10 degrees longer.
const int Channels = 256;
const double HeadRadius = 100.0;

struct ShortScanCase {
  const char* name;
  double start;
  double direction;
  int offset;
};

void PrintTo(const ShortScanCase& c, std::ostream* os) { *os << c.name; }

class ReferenceShortScan : public ::testing::TestWithParam<ShortScanCase> {};

// The head from 180 degrees plus the fan angle plus 10 degrees, at the full
// scan's angular step of one degree, within 1.5 times the full scan's error;
// without the weights the same data is far off.  A uniform disk keeps its
// density within 1 %.
TEST_P(ReferenceShortScan, ReconstructsLikeAFullScan) {
  const ShortScanCase& c = GetParam();
  const Grid2D grid = Slice(120.0, 128);
  const double fullError = HeadError(FanScan(Channels, 0, 0.0, 360.0), HeadRadius, grid);
  const int projections = ShortScanDegrees(Channels);
  const FanBeamGeometry shortScan = FanScan(Channels, c.offset, c.start, c.direction * projections);
  ASSERT_EQ(tomoCheckRedundancyScan(RedundancyOf(shortScan), false), "");
  const double shortError = HeadError(shortScan, HeadRadius, grid);
  const double disk = DiskMean(shortScan, grid);
  std::printf("%s: range %.2f, error %.5f, full scan %.5f, disk mean %.5f\n", c.name,
              c.direction * projections, shortError, fullError, disk);
  EXPECT_LT(shortError, 1.5 * fullError) << "full scan " << fullError;
  EXPECT_GT(HeadError(shortScan, HeadRadius, grid, false), 3.0 * fullError);
  EXPECT_NEAR(disk, 1.0, 0.01);
}

// The detector shifted by 16 channels (30 at the detector) still sees the
// head from both sides: 500 sin(atan(210 / 1000)) = 102.8 on its short side.
INSTANTIATE_TEST_SUITE_P(Scans, ReferenceShortScan,
                         ::testing::Values(ShortScanCase{"centred detector", 30.0, 1.0, 0},
                                           ShortScanCase{"centred detector, turning back", 200.0, -1.0, 0},
                                           ShortScanCase{"shifted detector", -75.0, 1.0, 16},
                                           ShortScanCase{"shifted detector, turning back", 123.0, -1.0,
                                                         -16}));

// A head 1.6 times wider than the centred detector of 128 channels sees
// (500 sin(atan(120 / 1000)) = 59.6): the Shepp-Logan head of scale 105
// reaches 0.92 * 105 = 96.6 from the axis.  The same detector shifted by 52
// channels reaches 500 sin(atan(217.5 / 1000)) = 106.3 on its far side, and
// reconstructs the head within 1.5 times the error of a centred detector of
// 232 channels, wide enough to see it whole.
TEST(ReferenceOffsetDetector, SeesAHeadWiderThanTheCentredDetector) {
  const Grid2D grid = Slice(110.0, 128);
  const double radius = 105.0;
  ASSERT_GT(0.92 * radius, 1.6 * SourceToCenter * std::sin(std::atan(64 * Pitch / SourceToDetector)));
  const double centredError = HeadError(FanScan(232, 0, 0.0, 360.0), radius, grid);
  for (double direction : {1.0, -1.0}) {
    for (int offset : {52, -52}) {
      const FanBeamGeometry shifted = FanScan(128, offset, 17.0, direction * 360.0);
      ASSERT_EQ(tomoCheckRedundancyScan(RedundancyOf(shifted), false), "");
      const double shiftedError = HeadError(shifted, radius, grid);
      std::printf("offset %d, direction %+.0f: error %.5f, centred full detector %.5f\n", offset, direction,
                  shiftedError, centredError);
      EXPECT_LT(shiftedError, 1.5 * centredError)
          << "offset " << offset << ", direction " << direction << "; centred " << centredError;
      EXPECT_GT(HeadError(shifted, radius, grid, false), 3.0 * centredError);
    }
  }
}
}  // namespace
