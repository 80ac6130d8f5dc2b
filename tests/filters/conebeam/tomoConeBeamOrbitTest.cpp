// The per-projection geometry without a GPU: the frames of a circle against
// the circular scan's own formulas, RTK's parameters against RTK's matrix
// written out term by term, matrices back to frames, the texture matrices
// against the circular path's frustum, and the angular weights.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamOrbit.h"
#include "tomoOrbitWeights.h"
#include "tomoProjectionTextureMatrices.h"

namespace {
const double Pi = 3.14159265358979323846;

tomoConeBeamGeometry SmallCircle() {
  tomoConeBeamGeometry g;
  g.Columns = 40;
  g.Rows = 30;
  g.Projections = 24;
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 800.0f;
  g.DetectorWidth = 120.0f;
  g.DetectorHeight = 90.0f;
  g.ColumnOffset = 1.25f;
  g.RowOffset = -2.5f;
  g.StartAngle = 10.0;
  g.EndAngle = 370.0;
  return g;
}

// (column, row, depth) of a point for a projection matrix.
std::array<double, 3> Apply(const std::array<double, 12>& m, double x, double y, double z) {
  const double c = m[0] * x + m[1] * y + m[2] * z + m[3];
  const double r = m[4] * x + m[5] * y + m[6] * z + m[7];
  const double w = m[8] * x + m[9] * y + m[10] * z + m[11];
  return {c / w, r / w, w};
}

std::vector<std::array<double, 3>> SomePoints() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-60.0, 60.0);
  std::vector<std::array<double, 3>> points;
  for (int k = 0; k < 20; ++k) points.push_back({coordinate(random), coordinate(random), coordinate(random)});
  return points;
}
}  // namespace

// A circle's matrices put a point where the circular scan's formulas do: the
// point turned by theta, its depth R + x', and the detector position
// D y' / depth from the central ray at NU/2 + ColumnOffset (pixel centres
// half a column further in).
TEST(ConeBeamOrbit, CircleMatricesFollowTheCircularScan) {
  const tomoConeBeamGeometry g = SmallCircle();
  const tomoConeBeamOrbit orbit = tomoConeBeamOrbit::Circle(g);
  ASSERT_EQ(orbit.Projections(), g.Projections);
  EXPECT_TRUE(orbit.Regular());
  for (int p = 0; p < g.Projections; p += 5) {
    const double theta = (g.StartAngle + p * (g.EndAngle - g.StartAngle) / g.Projections) * Pi / 180.0;
    EXPECT_NEAR(orbit.Frame(p).SourceAngle(), std::remainder(theta * 180.0 / Pi, 360.0), 1e-9);
    for (const auto& x : SomePoints()) {
      const double xr = x[0] * std::cos(theta) - x[1] * std::sin(theta);
      const double yr = x[0] * std::sin(theta) + x[1] * std::cos(theta);
      const double depth = g.SourceToCenter + xr;
      const double column = g.Columns / 2.0 + g.ColumnOffset -
                            g.SourceToDetector * yr / depth / (g.DetectorWidth / g.Columns) - 0.5;
      const double row =
          g.Rows / 2.0 + g.RowOffset - g.SourceToDetector * x[2] / depth / (g.DetectorHeight / g.Rows) - 0.5;
      const std::array<double, 3> got = Apply(orbit.Matrix(p), x[0], x[1], x[2]);
      EXPECT_NEAR(got[0], column, 1e-9);
      EXPECT_NEAR(got[1], row, 1e-9);
      EXPECT_NEAR(got[2], depth, 1e-9);
    }
  }
}

// RTK's matrix of AddProjection, T(sx - px, sy - py) M(-sdd, -sid)
// T(-sx, -sy, 0) Rz(-ia) Rx(-oa) Ry(-ga), written out in RTK's frame, gives
// RTK's detector coordinates (u, v); with the image's origin centred, RTK's
// pixel i lies at u = (i - (NU - 1) / 2) du, which is column NU - 1 - i here.
TEST(ConeBeamOrbit, ParametersPlaceRaysAsRtksMatrixDoes) {
  tomoConeBeamGeometry g = SmallCircle();
  g.ColumnOffset = 0.0f;
  g.RowOffset = 0.0f;
  const double du = g.DetectorWidth / g.Columns, dv = g.DetectorHeight / g.Rows;
  tomoConeBeamOrbitParameters q;
  q.Angles = {90.0, 133.0, 250.5};
  q.SourceToCenter = {500.0, 520.0, 480.0};
  q.SourceToDetector = {800.0, 790.0, 830.0};
  q.SourceOffsetX = {20.0, -5.0, 3.0};
  q.SourceOffsetY = {15.0, 2.0, -7.0};
  q.DetectorOffsetX = {4.0, -6.0, 1.5};
  q.DetectorOffsetY = {-3.0, 2.5, 0.5};
  q.OutOfPlaneAngle = {5.0, -3.0, 1.0};
  q.InPlaneAngle = {2.0, 0.0, -4.0};
  std::string problem;
  const tomoConeBeamOrbit orbit = tomoConeBeamOrbit::FromParameters(g, q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(orbit.Regular());
  for (int p = 0; p < 3; ++p) {
    const double ga = (q.Angles[p] - 90.0) * Pi / 180.0, oa = q.OutOfPlaneAngle[p] * Pi / 180.0,
                 ia = q.InPlaneAngle[p] * Pi / 180.0;
    const double sid = q.SourceToCenter[p], sdd = q.SourceToDetector[p];
    const double sx = q.SourceOffsetX[p], sy = q.SourceOffsetY[p];
    const double px = q.DetectorOffsetX[p], py = q.DetectorOffsetY[p];
    for (const auto& x : SomePoints()) {
      // Our (x, y, z) is RTK's (X, Z, Y).
      double X[3] = {x[0], x[2], x[1]};
      // Ry(-ga), then Rx(-oa), then Rz(-ia).
      double a[3] = {std::cos(ga) * X[0] - std::sin(ga) * X[2], X[1],
                     std::sin(ga) * X[0] + std::cos(ga) * X[2]};
      double b[3] = {a[0], std::cos(oa) * a[1] + std::sin(oa) * a[2],
                     -std::sin(oa) * a[1] + std::cos(oa) * a[2]};
      double c[3] = {std::cos(ia) * b[0] + std::sin(ia) * b[1], -std::sin(ia) * b[0] + std::cos(ia) * b[1],
                     b[2]};
      const double w = c[2] - sid;
      const double u = -sdd * (c[0] - sx) / w + sx - px;
      const double v = -sdd * (c[1] - sy) / w + sy - py;
      const double i = (u + (g.Columns - 1) / 2.0 * du) / du;
      const double j = (v + (g.Rows - 1) / 2.0 * dv) / dv;
      const std::array<double, 3> got = Apply(orbit.Matrix(p), x[0], x[1], x[2]);
      EXPECT_NEAR(got[0], g.Columns - 1 - i, 1e-8) << "projection " << p;
      EXPECT_NEAR(got[1], g.Rows - 1 - j, 1e-8) << "projection " << p;
      // The depth along the detector normal from the source.
      EXPECT_NEAR(got[2], sid - c[2], 1e-8) << "projection " << p;
    }
  }
}

// Frames made back from the matrices (any scale and sign) give the same rays,
// the same source, and with the column pitch given the same detector.
TEST(ConeBeamOrbit, MatricesGiveBackTheFrames) {
  tomoConeBeamGeometry g = SmallCircle();
  tomoConeBeamOrbitParameters q;
  q.Angles = {0.0, 47.0, 181.0, 300.0};
  q.SourceOffsetX = {20.0, 0.0, -10.0, 5.0};
  q.OutOfPlaneAngle = {5.0, 5.0, 0.0, -2.0};
  q.InPlaneAngle = {0.0, 3.0, 0.0, 1.0};
  std::string problem;
  const tomoConeBeamOrbit orbit = tomoConeBeamOrbit::FromParameters(g, q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  std::vector<std::array<double, 12>> matrices;
  const double scales[4] = {1.0, -3.0, 1e-3, -250.0};
  for (int p = 0; p < orbit.Projections(); ++p) {
    std::array<double, 12> m = orbit.Matrix(p);
    for (double& x : m) x *= scales[p];
    matrices.push_back(m);
  }
  const tomoConeBeamOrbit back =
      tomoConeBeamOrbit::FromMatrices(matrices, g.Columns, g.Rows, g.DetectorWidth / g.Columns, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  for (int p = 0; p < orbit.Projections(); ++p) {
    const tomoProjectionFrame& a = orbit.Frame(p);
    const tomoProjectionFrame& b = back.Frame(p);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a.Source[k], b.Source[k], 1e-8);
      EXPECT_NEAR(a.FirstPixel[k], b.FirstPixel[k], 1e-8);
      EXPECT_NEAR(a.ColumnStep[k], b.ColumnStep[k], 1e-10);
      EXPECT_NEAR(a.RowStep[k], b.RowStep[k], 1e-10);
    }
    const std::array<double, 12> ma = orbit.Matrix(p), mb = back.Matrix(p);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(ma[k], mb[k], 1e-9 * (1.0 + std::fabs(ma[k])));
  }
  // Without a pitch the detector goes through the isocentre: the same rays.
  const tomoConeBeamOrbit atAxis = tomoConeBeamOrbit::FromMatrices(matrices, g.Columns, g.Rows, 0.0, problem);
  ASSERT_TRUE(problem.empty());
  for (int p = 0; p < orbit.Projections(); ++p) {
    EXPECT_NEAR(atAxis.Frame(p).SourceToDetector(),
                std::fabs(orbit.Frame(p).Normal()[0] * orbit.Frame(p).Source[0] +
                          orbit.Frame(p).Normal()[1] * orbit.Frame(p).Source[1] +
                          orbit.Frame(p).Normal()[2] * orbit.Frame(p).Source[2]),
                1e-8);
    for (const auto& x : SomePoints()) {
      const auto u = Apply(orbit.Matrix(p), x[0], x[1], x[2]);
      const auto v = Apply(atAxis.Matrix(p), x[0], x[1], x[2]);
      EXPECT_NEAR(u[0], v[0], 1e-8);
      EXPECT_NEAR(u[1], v[1], 1e-8);
      EXPECT_NEAR(u[2], v[2], 1e-8);
    }
  }
  // A singular matrix has no source.
  matrices[2] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(tomoConeBeamOrbit::FromMatrices(matrices, g.Columns, g.Rows, 0.0, problem).Empty());
  EXPECT_NE(problem.find("projection 2"), std::string::npos) << problem;
}

// For a circle the texture matrices are the circular path's: the frustum of
// the detector at the axis times the rotation by the projection's angle.
TEST(ConeBeamOrbit, TextureMatricesOfACircleAreTheFrustumTurned) {
  const tomoConeBeamGeometry g = SmallCircle();
  float frustum[16];
  float depth = 0.0f;
  tomoConeBeamFrustum(g.AxisColumnShift(), g.AxisRowShift(), g.SourceToCenter, g.AxisWidth(), g.AxisHeight(),
                      frustum, depth);
  const std::vector<float> matrices =
      tomoProjectionTextureMatrices(tomoConeBeamOrbit::Circle(g), 0, g.Columns, g.Rows);
  ASSERT_EQ(matrices.size(), static_cast<std::size_t>(16 * g.Projections));
  for (int p = 0; p < g.Projections; p += 7) {
    const double theta = (g.StartAngle + p * (g.EndAngle - g.StartAngle) / g.Projections) * Pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // Column-major frustum F times the rotation about z.
    const double rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) {
        if (row == 2) continue;  // the third coordinate is not sampled
        double expected = 0.0;
        for (int k = 0; k < 4; ++k) expected += frustum[4 * k + row] * rotation[4 * column + k];
        EXPECT_NEAR(matrices[16 * p + 4 * column + row], expected, 1e-5 * (1.0 + std::fabs(expected)))
            << "projection " << p << " entry " << row << "," << column;
      }
  }
}

// Angular weights: half the distance between the neighbours.
TEST(ConeBeamOrbit, AngularWeightsAreHalfTheGapsToTheNeighbours) {
  const double step = 2.0 * Pi / 8;
  // A full turn, evenly: every projection its step, in either direction.
  std::vector<double> even, backwards;
  for (int p = 0; p < 8; ++p) {
    even.push_back(10.0 + 45.0 * p);
    backwards.push_back(10.0 - 45.0 * p);
  }
  for (double w : tomoAngularWeights(even)) EXPECT_NEAR(w, step, 1e-12);
  for (double w : tomoAngularWeights(backwards)) EXPECT_NEAR(w, step, 1e-12);
  // One missing (at 145 degrees): its neighbours share its arc.
  std::vector<double> missing = even;
  missing.erase(missing.begin() + 3);
  const std::vector<double> w = tomoAngularWeights(missing);
  EXPECT_NEAR(w[2], 1.5 * step, 1e-12);
  EXPECT_NEAR(w[3], 1.5 * step, 1e-12);
  EXPECT_NEAR(w[0], step, 1e-12);
  double total = 0.0;
  for (double x : w) total += x;
  EXPECT_NEAR(total, 2.0 * Pi, 1e-12);
  const tomoAngularSpacing spacing = tomoAngularSpacingOf(missing);
  EXPECT_TRUE(spacing.FullTurn);
  ASSERT_EQ(spacing.Gaps.size(), 1u);
  EXPECT_DOUBLE_EQ(spacing.Gaps[0].After, 100.0);
  EXPECT_DOUBLE_EQ(spacing.Gaps[0].Degrees, 90.0);
  // Uneven, out of order: (next - previous) / 2, wrapping.
  const std::vector<double> uneven = {0.0, 100.0, 30.0, 200.0, 280.0};
  const std::vector<double> u = tomoAngularWeights(uneven);
  const double deg = Pi / 180.0;
  EXPECT_NEAR(u[0], 0.5 * (30.0 + 80.0) * deg, 1e-12);
  EXPECT_NEAR(u[2], 0.5 * 100.0 * deg, 1e-12);
  EXPECT_NEAR(u[1], 0.5 * 170.0 * deg, 1e-12);
  // An open arc: the ends stand for the step to their one neighbour.
  const std::vector<double> arc = {30.0, 31.0, 33.0, 34.0};
  const std::vector<double> a = tomoAngularWeights(arc);
  EXPECT_FALSE(tomoAngularSpacingOf(arc).FullTurn);
  EXPECT_NEAR(a[0], 1.0 * deg, 1e-12);
  EXPECT_NEAR(a[1], 1.5 * deg, 1e-12);
  EXPECT_NEAR(a[3], 1.0 * deg, 1e-12);
}

// Lists of the wrong length and values that are not numbers are refused.
TEST(ConeBeamOrbit, RefusesListsThatDoNotFitTheAngles) {
  const tomoConeBeamGeometry g = SmallCircle();
  tomoConeBeamOrbitParameters q;
  q.Angles = {0.0, 10.0, 20.0};
  q.SourceOffsetX = {1.0, 2.0};
  std::string problem;
  EXPECT_TRUE(tomoConeBeamOrbit::FromParameters(g, q, problem).Empty());
  EXPECT_NE(problem.find("2 source offsets x for 3 angles"), std::string::npos) << problem;
  q.SourceOffsetX = {1.0, NAN, 2.0};
  EXPECT_TRUE(tomoConeBeamOrbit::FromParameters(g, q, problem).Empty());
  EXPECT_NE(problem.find("projection 1"), std::string::npos) << problem;
}
