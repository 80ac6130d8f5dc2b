// Chord lengths of single shapes against cases worked out by hand.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tomoPhantom/Ellipse.h"
#include "tomoPhantom/Ellipsoid.h"

using tomoPhantom::Ellipse;
using tomoPhantom::Ellipsoid;
using tomoPhantom::Vec2;
using tomoPhantom::Vec3;

namespace {

struct EllipseChordCase {
  std::string name;
  Ellipse shape;
  Vec2 point, direction;
  double expected;
};

std::string Name(const testing::TestParamInfo<EllipseChordCase>& info) { return info.param.name; }

class EllipseChord : public testing::TestWithParam<EllipseChordCase> {};

TEST_P(EllipseChord, LineMatchesHandValue) {
  const EllipseChordCase& c = GetParam();
  EXPECT_NEAR(c.shape.LineChord(c.point, c.direction), c.expected, 1e-12);
  // The chord must not depend on where along the line the point is taken or on
  // the length or sense of the direction.
  const Vec2 moved{c.point.x + 3.5 * c.direction.x, c.point.y + 3.5 * c.direction.y};
  const Vec2 flipped{-2.0 * c.direction.x, -2.0 * c.direction.y};
  EXPECT_NEAR(c.shape.LineChord(moved, flipped), c.expected, 1e-12);
}

const Ellipse kCircle({0.0, 0.0}, 1.5, 1.5, 0.0, 1.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipseChord,
    testing::Values(
        EllipseChordCase{"ThroughCentre", kCircle, {-5.0, 0.0}, {1.0, 0.0}, 3.0},
        EllipseChordCase{"ThroughCentreOblique", kCircle, {0.0, 0.0}, {0.6, 0.8}, 3.0},
        EllipseChordCase{"Tangent", kCircle, {-5.0, 1.5}, {1.0, 0.0}, 0.0},
        EllipseChordCase{"Miss", kCircle, {-5.0, 2.0}, {1.0, 0.0}, 0.0},
        EllipseChordCase{"Offset", kCircle, {-5.0, 0.9}, {1.0, 0.0}, 2.0 * std::sqrt(1.5 * 1.5 - 0.81)},
        // Off-centre circle, vertical line 0.5 from its centre.
        EllipseChordCase{"OffsetOffCentre",
                         Ellipse({2.0, -1.0}, 1.0, 1.0, 0.0, 1.0),
                         {2.5, 7.0},
                         {0.0, 1.0},
                         2.0 * std::sqrt(0.75)},
        // a = 2 along x turned by 90 degrees lies along y.
        EllipseChordCase{
            "Turned90AlongX", Ellipse({0.0, 0.0}, 2.0, 1.0, 90.0, 1.0), {0.0, 0.0}, {1.0, 0.0}, 2.0},
        EllipseChordCase{
            "Turned90AlongY", Ellipse({0.0, 0.0}, 2.0, 1.0, 90.0, 1.0), {0.0, 0.0}, {0.0, 1.0}, 4.0},
        // Turned 45 degrees, line along x: (t/sqrt2)^2/4 + (t/sqrt2)^2 = 1 gives t^2 = 8/5.
        EllipseChordCase{"Turned45AlongX",
                         Ellipse({0.0, 0.0}, 2.0, 1.0, 45.0, 1.0),
                         {0.0, 0.0},
                         {1.0, 0.0},
                         2.0 * std::sqrt(1.6)},
        // Turned 30 degrees about an off-origin centre, line along the a axis.
        EllipseChordCase{"Turned30AlongMajor",
                         Ellipse({1.0, 2.0}, 2.0, 0.5, 30.0, 1.0),
                         {1.0, 2.0},
                         {std::cos(M_PI / 6), std::sin(M_PI / 6)},
                         4.0},
        // Turned -30 degrees: the line along the +30 degree direction is no axis;
        // local direction (cos60, -sin60): 1/t^2 = 0.25/4 + 0.75/0.25.
        EllipseChordCase{"TurnedMinus30Oblique",
                         Ellipse({1.0, 2.0}, 2.0, 0.5, -30.0, 1.0),
                         {1.0, 2.0},
                         {std::cos(M_PI / 6), std::sin(M_PI / 6)},
                         2.0 / std::sqrt(0.0625 + 3.0)}),
    Name);

struct SegmentCase {
  std::string name;
  Vec2 p0, p1;
  double expected;
};

class EllipseSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(EllipseSegment, ClippedToSegment) {
  const SegmentCase& c = GetParam();
  const Ellipse unit({0.0, 0.0}, 1.0, 1.0, 0.0, 1.0);
  EXPECT_NEAR(unit.SegmentChord(c.p0, c.p1), c.expected, 1e-12);
  EXPECT_NEAR(unit.SegmentChord(c.p1, c.p0), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, EllipseSegment,
                         testing::Values(SegmentCase{"Across", {-3.0, 0.0}, {3.0, 0.0}, 2.0},
                                         SegmentCase{"EndsInside", {-3.0, 0.0}, {0.25, 0.0}, 1.25},
                                         SegmentCase{"WhollyInside", {-0.5, 0.0}, {0.25, 0.0}, 0.75},
                                         SegmentCase{"StopsBefore", {-3.0, 0.0}, {-1.5, 0.0}, 0.0},
                                         SegmentCase{"Degenerate", {0.2, 0.1}, {0.2, 0.1}, 0.0}),
                         [](const testing::TestParamInfo<SegmentCase>& i) { return i.param.name; });

struct EllipsoidChordCase {
  std::string name;
  Ellipsoid shape;
  Vec3 point, direction;
  double expected;
};

class EllipsoidChord : public testing::TestWithParam<EllipsoidChordCase> {};

TEST_P(EllipsoidChord, LineMatchesHandValue) {
  const EllipsoidChordCase& c = GetParam();
  EXPECT_NEAR(c.shape.LineChord(c.point, c.direction), c.expected, 1e-12);
  const Vec3 p0{c.point.x - 10.0 * c.direction.x, c.point.y - 10.0 * c.direction.y,
                c.point.z - 10.0 * c.direction.z};
  const Vec3 p1{c.point.x + 10.0 * c.direction.x, c.point.y + 10.0 * c.direction.y,
                c.point.z + 10.0 * c.direction.z};
  EXPECT_NEAR(c.shape.SegmentChord(p0, p1), c.expected, 1e-12);
}

const Ellipsoid kBall({1.0, -1.0, 0.5}, {2.0, 2.0, 2.0}, 0.0, 1.0);
const Ellipsoid kTurned({0.0, 0.0, 1.0}, {3.0, 1.0, 2.0}, 90.0, 1.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipsoidChord,
    testing::Values(
        EllipsoidChordCase{"BallThroughCentre", kBall, {1.0, -1.0, 0.5}, {0.0, 0.6, 0.8}, 4.0},
        EllipsoidChordCase{"BallTangent", kBall, {1.0, -1.0, 2.5}, {1.0, 0.0, 0.0}, 0.0},
        // Line along x at distance sqrt(1 + 1) from the centre.
        EllipsoidChordCase{"BallOffset", kBall, {1.0, 0.0, 1.5}, {1.0, 0.0, 0.0}, 2.0 * std::sqrt(2.0)},
        // Turned 90 degrees about z: the 3-axis now lies along y.
        EllipsoidChordCase{"TurnedAlongX", kTurned, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, 2.0},
        EllipsoidChordCase{"TurnedAlongY", kTurned, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 6.0},
        EllipsoidChordCase{"TurnedAlongZ", kTurned, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, 4.0},
        // Along z at y = 1.5, a quarter of the 3-axis: sqrt(1 - 0.25) of the z extent.
        EllipsoidChordCase{
            "TurnedOffsetAlongZ", kTurned, {0.0, 1.5, 0.0}, {0.0, 0.0, 1.0}, 4.0 * std::sqrt(0.75)}),
    [](const testing::TestParamInfo<EllipsoidChordCase>& i) { return i.param.name; });

// A long thin shape turned by 30 degrees holds a point 1.5 out along its
// turned long axis, not the mirror image of that point across the x axis.
TEST(ShapeMembership, FollowsTheTurn) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const Ellipse ellipse({1.0, -2.0}, 2.0, 0.5, 30.0, 1.0);
  EXPECT_TRUE(ellipse.Contains({1.0 + 1.5 * c, -2.0 + 1.5 * s}));
  EXPECT_FALSE(ellipse.Contains({1.0 + 1.5 * c, -2.0 - 1.5 * s}));
  const Ellipsoid ellipsoid({1.0, -2.0, 3.0}, {2.0, 0.5, 1.0}, 30.0, 1.0);
  EXPECT_TRUE(ellipsoid.Contains({1.0 + 1.5 * c, -2.0 + 1.5 * s, 3.5}));
  EXPECT_FALSE(ellipsoid.Contains({1.0 + 1.5 * c, -2.0 - 1.5 * s, 3.5}));
  EXPECT_FALSE(ellipsoid.Contains({1.0, -2.0, 4.1}));
}

TEST(ShapeConstruction, RejectsUnusableParameters) {
  EXPECT_THROW(Ellipse({0.0, 0.0}, 0.0, 1.0, 0.0, 1.0), std::invalid_argument);
  EXPECT_THROW(Ellipse({0.0, 0.0}, 1.0, NAN, 0.0, 1.0), std::invalid_argument);
  EXPECT_THROW(Ellipsoid({0.0, 0.0, 0.0}, {1.0, -1.0, 1.0}, 0.0, 1.0), std::invalid_argument);
  EXPECT_THROW(Ellipsoid({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 0.0, INFINITY), std::invalid_argument);
  EXPECT_THROW(kCircle.Scaled(0.0), std::invalid_argument);
}

}  // namespace
