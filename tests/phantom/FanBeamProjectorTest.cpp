// Fan-beam projections against closed forms worked out from the scan geometry.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

using tomoPhantom::FanBeamGeometry;
using tomoPhantom::FanBeamProjector;

namespace {

// The ray nearest the point's centre carries the longest chord; where the
// predicted position falls almost midway between two pixels the perspective can
// tip the peak to the farther one, hence a little over half a pixel.
constexpr double kPeakTolerance = 0.55;

struct FanCase {
  std::string name;
  FanBeamGeometry geometry;
};

FanBeamGeometry Fan(int P, int N, double start, double end, double R, double D, double W, int off) {
  FanBeamGeometry g;
  g.projections = P;
  g.channels = N;
  g.startAngleDeg = start;
  g.endAngleDeg = end;
  g.sourceToCenter = R;
  g.sourceToDetector = D;
  g.detectorWidth = W;
  g.channelOffset = off;
  return g;
}

const std::vector<FanCase> kFanCases = {
    {"Centred", Fan(12, 64, 0.0, 360.0, 100.0, 200.0, 80.0, 0)},
    {"OddChannels", Fan(7, 33, 10.0, 190.0, 50.0, 75.0, 90.0, 0)},
    {"ShiftedPositive", Fan(9, 64, 0.0, 360.0, 100.0, 200.0, 80.0, 5)},
    {"ShiftedNegative", Fan(9, 48, -30.0, 330.0, 80.0, 120.0, 70.0, -7)},
    {"DetectorAtCentre", Fan(5, 40, 0.0, 180.0, 60.0, 60.0, 40.0, 2)},
};

// Where data channel j sits on the detector line, written out from the
// geometry (not taken from the code under test).
double ChannelV(const FanBeamGeometry& g, int j) {
  return (0.5 - (j - g.channelOffset + 0.5) / g.channels) * g.detectorWidth;
}

class FanBeamDisk : public testing::TestWithParam<FanCase> {};

// Every ray of a centred disk: the ray from (-R, 0) to (D - R, v) passes the
// centre at distance R|v| / sqrt(D^2 + v^2), whatever the view angle.
TEST_P(FanBeamDisk, EveryRayMatchesClosedForm) {
  const FanBeamGeometry& g = GetParam().geometry;
  const double radius = 20.0, value = 0.7;
  const std::vector<double> scales = {1.0, -0.5, 3.0};
  const std::vector<float> stack = FanBeamProjector(g).Stack(tomoPhantom::UniformDisk(radius, value), scales);
  const std::size_t perSlice = static_cast<std::size_t>(g.projections) * g.channels;
  ASSERT_EQ(stack.size(), scales.size() * perSlice);
  int hits = 0;
  for (std::size_t s = 0; s < scales.size(); ++s)
    for (int p = 0; p < g.projections; ++p)
      for (int j = 0; j < g.channels; ++j) {
        const double v = ChannelV(g, j);
        const double d = g.sourceToCenter * std::fabs(v) / std::hypot(g.sourceToDetector, v);
        const double chord = d < radius ? 2.0 * std::sqrt(radius * radius - d * d) : 0.0;
        const double expected = scales[s] * value * chord;
        hits += chord > 0.0;
        ASSERT_NEAR(stack[s * perSlice + p * g.channels + j], expected, 1e-5 * (1.0 + std::fabs(expected)))
            << "slice " << s << " projection " << p << " channel " << j;
      }
  EXPECT_GT(hits, 0) << "the disk must show on the detector";
}

INSTANTIATE_TEST_SUITE_P(Geometries, FanBeamDisk, testing::ValuesIn(kFanCases),
                         [](const testing::TestParamInfo<FanCase>& i) { return i.param.name; });

class FanBeamPoint : public testing::TestWithParam<FanCase> {};

// A small off-centre disk must peak, in every view, on the channel where the
// ray through its centre meets the detector: turn the centre into the view's
// frame, magnify its v by D / (u + R), and invert the channel formula.
TEST_P(FanBeamPoint, PeakOnPredictedChannel) {
  const FanBeamGeometry& g = GetParam().geometry;
  const double px = 9.0, py = -13.0, radius = 2.0;
  const std::vector<float> sino = FanBeamProjector(g).Sinogram(tomoPhantom::PointDisk({px, py}, radius, 1.0));
  for (int p = 0; p < g.projections; ++p) {
    const double t = (g.startAngleDeg + p * (g.endAngleDeg - g.startAngleDeg) / g.projections) * M_PI / 180.0;
    const double u = px * std::cos(t) - py * std::sin(t);
    const double v = px * std::sin(t) + py * std::cos(t);
    const double vDet = v * g.sourceToDetector / (u + g.sourceToCenter);
    const double channel = (0.5 - vDet / g.detectorWidth) * g.channels + g.channelOffset - 0.5;
    int best = 0;
    for (int j = 1; j < g.channels; ++j)
      if (sino[p * g.channels + j] > sino[p * g.channels + best]) best = j;
    ASSERT_GT(sino[p * g.channels + best], 0.0f) << "projection " << p;
    EXPECT_LE(std::fabs(best - channel), kPeakTolerance) << "projection " << p << " predicted " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, FanBeamPoint, testing::ValuesIn(kFanCases),
                         [](const testing::TestParamInfo<FanCase>& i) { return i.param.name; });

TEST(FanBeamGeometryCheck, RejectsUnusableGeometry) {
  const FanBeamGeometry good = kFanCases[0].geometry;
  std::vector<FanBeamGeometry> bad(6, good);
  bad[0].projections = 0;
  bad[1].channels = -1;
  bad[2].sourceToCenter = 0.0;
  bad[3].sourceToDetector = NAN;
  bad[4].detectorWidth = -80.0;
  bad[5].endAngleDeg = INFINITY;
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_THROW(FanBeamProjector{bad[i]}, std::invalid_argument) << "case " << i;
  EXPECT_THROW(FanBeamProjector(good).Stack(tomoPhantom::UniformDisk(1.0, 1.0), {1.0, NAN}),
               std::invalid_argument);
}

}  // namespace
