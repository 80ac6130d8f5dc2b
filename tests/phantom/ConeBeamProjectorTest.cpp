// Cone-beam projections against closed forms worked out from the scan geometry.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

using tomoPhantom::ConeBeamGeometry;
using tomoPhantom::ConeBeamProjector;

namespace {

// The ray nearest the point's centre carries the longest chord; where the
// predicted position falls almost midway between two pixels the perspective can
// tip the peak to the farther one, hence a little over half a pixel.
constexpr double kPeakTolerance = 0.55;

struct ConeCase {
  std::string name;
  ConeBeamGeometry geometry;
};

ConeBeamGeometry Cone(int P, int NU, int NV, double start, double end, double R, double D, double DW,
                      double DH, double colOff, double rowOff) {
  ConeBeamGeometry g;
  g.projections = P;
  g.columns = NU;
  g.rows = NV;
  g.startAngleDeg = start;
  g.endAngleDeg = end;
  g.sourceToCenter = R;
  g.sourceToDetector = D;
  g.detectorWidth = DW;
  g.detectorHeight = DH;
  g.columnOffset = colOff;
  g.rowOffset = rowOff;
  return g;
}

const std::vector<ConeCase> kConeCases = {
    {"Centred", Cone(8, 32, 32, 0.0, 360.0, 100.0, 200.0, 80.0, 80.0, 0.0, 0.0)},
    {"OddNonSquare", Cone(5, 31, 17, 15.0, 195.0, 60.0, 90.0, 100.0, 55.0, 0.0, 0.0)},
    {"ColumnOffset", Cone(6, 40, 24, 0.0, 360.0, 100.0, 200.0, 80.0, 60.0, 4.5, 0.0)},
    {"BothOffsets", Cone(7, 36, 28, -45.0, 315.0, 90.0, 150.0, 70.0, 70.0, -3.25, 2.5)},
};

double ColumnY(const ConeBeamGeometry& g, int n) {
  return ((g.columns / 2.0 + g.columnOffset) - (n + 0.5)) * g.detectorWidth / g.columns;
}
double RowZ(const ConeBeamGeometry& g, int r) {
  return ((g.rows / 2.0 + g.rowOffset) - (r + 0.5)) * g.detectorHeight / g.rows;
}

class ConeBeamBall : public testing::TestWithParam<ConeCase> {};

// Every ray of a centred ball: from (-R, 0, 0) towards (D - R, y', z) the ray
// passes the centre at distance R sqrt(y'^2 + z^2) / sqrt(D^2 + y'^2 + z^2).
TEST_P(ConeBeamBall, EveryRayMatchesClosedForm) {
  const ConeBeamGeometry& g = GetParam().geometry;
  const double radius = 20.0, value = 1.3;
  const std::vector<float> scan = ConeBeamProjector(g).Scan(tomoPhantom::UniformBall(radius, value));
  const std::size_t frame = static_cast<std::size_t>(g.columns) * g.rows;
  ASSERT_EQ(scan.size(), frame * g.projections);
  int hits = 0;
  for (int p = 0; p < g.projections; ++p)
    for (int r = 0; r < g.rows; ++r)
      for (int n = 0; n < g.columns; ++n) {
        const double off2 = ColumnY(g, n) * ColumnY(g, n) + RowZ(g, r) * RowZ(g, r);
        const double d =
            g.sourceToCenter * std::sqrt(off2 / (g.sourceToDetector * g.sourceToDetector + off2));
        const double expected = d < radius ? value * 2.0 * std::sqrt(radius * radius - d * d) : 0.0;
        hits += expected > 0.0;
        ASSERT_NEAR(scan[p * frame + r * g.columns + n], expected, 1e-5 * (1.0 + expected))
            << "projection " << p << " row " << r << " column " << n;
      }
  EXPECT_GT(hits, 0);
}

INSTANTIATE_TEST_SUITE_P(Geometries, ConeBeamBall, testing::ValuesIn(kConeCases),
                         [](const testing::TestParamInfo<ConeCase>& i) { return i.param.name; });

class ConeBeamPoint : public testing::TestWithParam<ConeCase> {};

// A small off-centre ball must peak on the pixel where the ray through its
// centre meets the detector: turn it into the view's frame, magnify y' and z by
// D / (x' + R), and invert the pixel formulas.  Single projections taken one by
// one must equal the matching frames of the whole scan.
TEST_P(ConeBeamPoint, PeakOnPredictedPixel) {
  const ConeBeamGeometry& g = GetParam().geometry;
  const double px = 7.0, py = 11.0, pz = -6.0, radius = 2.5;
  const tomoPhantom::Phantom3D point = tomoPhantom::PointBall({px, py, pz}, radius, 1.0);
  const ConeBeamProjector projector(g);
  const std::vector<float> scan = projector.Scan(point);
  const std::size_t frame = static_cast<std::size_t>(g.columns) * g.rows;
  for (int p = 0; p < g.projections; ++p) {
    const std::vector<float> single = projector.Projection(point, p);
    ASSERT_EQ(single, std::vector<float>(scan.begin() + p * frame, scan.begin() + (p + 1) * frame));

    const double t = (g.startAngleDeg + p * (g.endAngleDeg - g.startAngleDeg) / g.projections) * M_PI / 180.0;
    const double xr = px * std::cos(t) - py * std::sin(t);
    const double yr = px * std::sin(t) + py * std::cos(t);
    const double m = g.sourceToDetector / (xr + g.sourceToCenter);
    const double column = (g.columns / 2.0 + g.columnOffset) - yr * m * g.columns / g.detectorWidth - 0.5;
    const double row = (g.rows / 2.0 + g.rowOffset) - pz * m * g.rows / g.detectorHeight - 0.5;
    std::size_t best = 0;
    for (std::size_t i = 1; i < frame; ++i)
      if (single[i] > single[best]) best = i;
    ASSERT_GT(single[best], 0.0f) << "projection " << p;
    const double bestRow = static_cast<double>(best / g.columns),
                 bestColumn = static_cast<double>(best % g.columns);
    EXPECT_LE(std::fabs(bestColumn - column), kPeakTolerance)
        << "projection " << p << " predicted " << column;
    EXPECT_LE(std::fabs(bestRow - row), kPeakTolerance) << "projection " << p << " predicted " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, ConeBeamPoint, testing::ValuesIn(kConeCases),
                         [](const testing::TestParamInfo<ConeCase>& i) { return i.param.name; });

TEST(ConeBeamGeometryCheck, RejectsUnusableGeometryAndIndex) {
  const ConeBeamGeometry good = kConeCases[0].geometry;
  std::vector<ConeBeamGeometry> bad(6, good);
  bad[0].projections = -2;
  bad[1].rows = 0;
  bad[2].sourceToCenter = -1.0;
  bad[3].detectorHeight = 0.0;
  bad[4].columnOffset = NAN;
  bad[5].startAngleDeg = NAN;
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_THROW(ConeBeamProjector{bad[i]}, std::invalid_argument) << "case " << i;
  const ConeBeamProjector projector(good);
  EXPECT_THROW(projector.Projection(tomoPhantom::UniformBall(1.0, 1.0), good.projections), std::out_of_range);
}

}  // namespace
