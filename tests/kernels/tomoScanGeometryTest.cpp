// The derived quantities of the two scan geometries against hand-computed
// cases, and the fan angles and radii against the rays themselves: the line
// from the source to a detector edge, its distance from the axis and the angle
// between the two edge rays, computed from coordinates in the orbit plane.
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoFanBeamGeometry.h"
#include "tomoFanBeamRowFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {
// In the frame of one projection the source sits at (-R, 0) and the detector
// on the line x = D - R; a detector edge at signed height h along it.  The
// distance of the axis from the ray to that edge.
double AxisDistanceOfRay(double r, double d, double h) {
  // |(D, h) x (R, 0)| / |(D, h)|: the source-to-axis vector against the ray's
  // direction.
  return std::fabs(h * r) / std::hypot(d, h);
}

// The angle at the source between the rays to edges at heights h1 and h2.
double AngleBetweenRays(double d, double h1, double h2) {
  const double dot = d * d + h1 * h2;
  return std::acos(dot / (std::hypot(d, h1) * std::hypot(d, h2)));
}

struct FanCase {
  const char* Name;
  int Channels;
  float Width, SourceToCenter, SourceToDetector, Offset;
  // Hand-computed: the shift applied, the central ray in channels from data
  // channel 0's outer edge, and the distances (on the detector) from the
  // central ray to the first and last edge.
  int Shift;
  double CentralRay, FirstEdge, LastEdge;
};

void PrintTo(const FanCase& c, std::ostream* os) { *os << c.Name; }

tomoFanBeamGeometry Fan(const FanCase& c) {
  tomoFanBeamGeometry g;
  g.Channels = c.Channels;
  g.Projections = 360;
  g.SourceToCenter = c.SourceToCenter;
  g.SourceToDetector = c.SourceToDetector;
  g.DetectorWidth = c.Width;
  g.ChannelOffset = c.Offset;
  return g;
}

class FanBeamGeometryCases : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanBeamGeometryCases, CentralRayAndEdgesAreWhereTheRaysAre) {
  const FanCase& c = GetParam();
  const tomoFanBeamGeometry g = Fan(c);
  EXPECT_EQ(g.ChannelShift(), c.Shift);
  EXPECT_DOUBLE_EQ(g.CentralRayChannel(), c.CentralRay);

  const double d = c.SourceToDetector;
  const double r = c.SourceToCenter;
  EXPECT_NEAR(g.Fan().ToFirstEdge, std::atan2(c.FirstEdge, d), 1e-12);
  EXPECT_NEAR(g.Fan().ToLastEdge, std::atan2(c.LastEdge, d), 1e-12);
  // The edges lie on opposite sides of the central ray when both distances
  // are positive, on the same side otherwise.
  const double spanned = AngleBetweenRays(d, c.FirstEdge, -c.LastEdge);
  EXPECT_NEAR(g.Fan().Angle(), spanned, 1e-12);

  const double nearer = std::min(c.FirstEdge, c.LastEdge);
  const double farther = std::max(c.FirstEdge, c.LastEdge);
  EXPECT_NEAR(g.Fan().RadiusSeenWhole(), nearer > 0.0 ? AxisDistanceOfRay(r, d, nearer) : 0.0, 1e-9);
  EXPECT_NEAR(g.Fan().FartherEdgeRadius(), AxisDistanceOfRay(r, d, farther), 1e-9);
}

// Pitch 1 (or 0.5), R / D = 0.5 or 5 / 9; offsets that put the central ray off
// the middle, a truncated fractional offset, a mirrored detector and a central
// ray that misses the detector.
INSTANTIATE_TEST_SUITE_P(
    Table, FanBeamGeometryCases,
    ::testing::Values(
        FanCase{"Centred", 100, 100.0f, 100.0f, 200.0f, 0.0f, 0, 50.0, 50.0, 50.0},
        FanCase{"OffsetTowardsLastEdge", 100, 100.0f, 100.0f, 200.0f, 10.0f, 10, 60.0, 60.0, 40.0},
        FanCase{"FractionalOffsetTruncated", 100, 100.0f, 100.0f, 200.0f, -10.7f, -10, 40.0, 40.0, 60.0},
        FanCase{"MirroredDetector", 100, -100.0f, 100.0f, 200.0f, 10.0f, 10, 60.0, 60.0, 40.0},
        FanCase{"HalfPitch", 64, 32.0f, 500.0f, 900.0f, 5.0f, 5, 37.0, 18.5, 13.5},
        FanCase{"CentralRayOffTheDetector", 100, 100.0f, 100.0f, 200.0f, 60.0f, 60, 110.0, 110.0, -10.0}),
    [](const ::testing::TestParamInfo<FanCase>& info) { return std::string(info.param.Name); });

TEST(FanBeamGeometry, QuantitiesAtTheAxis) {
  tomoFanBeamGeometry g;
  g.Channels = 100;
  g.Projections = 360;
  g.SourceToCenter = 100.0f;
  g.SourceToDetector = 200.0f;
  g.DetectorWidth = 100.0f;
  EXPECT_EQ(g.ChannelPitch(), 1.0f);
  EXPECT_EQ(g.AxisScale(), 0.5f);
  EXPECT_EQ(g.AxisChannelPitch(), 0.5f);
  EXPECT_EQ(g.AxisHalfWidth(), 25.0f);
  // The half width at the axis is N/2 pitches at the axis.
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 900.0f;
  g.DetectorWidth = 3.0f * 100;
  EXPECT_NEAR(g.AxisChannelPitch(), 3.0 * 500.0 / 900.0, 1e-6);
  EXPECT_NEAR(g.AxisHalfWidth(), 50.0 * 3.0 * 500.0 / 900.0, 1e-4);
}

TEST(FanBeamGeometry, AnglesInSinglePrecisionFromTheDoubleRange) {
  tomoFanBeamGeometry g;
  g.Projections = 360;
  g.StartAngle = 10.0;
  g.EndAngle = 370.0;
  EXPECT_EQ(g.FirstAngle(), 10.0f);
  EXPECT_EQ(g.AngularStep(), 1.0f);
  EXPECT_EQ(g.AngularRange(), 360.0);
  // A start that single precision cannot hold: the step is taken from the
  // rounded start, so that θ0 + P Δ lands on the end.
  g.Projections = 7;
  g.StartAngle = 0.1;
  g.EndAngle = 360.1;
  EXPECT_EQ(g.FirstAngle(), 0.1f);
  EXPECT_EQ(g.AngularStep(), static_cast<float>((360.1 - static_cast<double>(0.1f)) / 7));
  EXPECT_NEAR(g.AngularStep(), 360.0 / 7, 1e-5);
  g.EndAngle = -179.9;  // a range turned the other way
  EXPECT_NEAR(g.AngularRange(), -180.0, 1e-12);
  EXPECT_LT(g.AngularStep(), 0.0f);
}

TEST(FanBeamGeometry, ChannelShiftOfUnusableOffsets) {
  tomoFanBeamGeometry g;
  const float infinity = std::numeric_limits<float>::infinity();
  for (float offset : {1.0e12f, infinity, -1.0e12f, -infinity, std::nanf("")}) {
    g.ChannelOffset = offset;
    EXPECT_EQ(std::abs(g.ChannelShift()), 1000000000) << offset;
  }
  g.ChannelOffset = -2.9f;
  EXPECT_EQ(g.ChannelShift(), -2);
}

struct ConeCase {
  const char* Name;
  float ColumnOffset, RowOffset;
  // Hand-computed for 64 columns of pitch 2 and 32 rows of pitch 1.5,
  // R = 500, D = 1000: central ray position, the distances from it to the
  // first and last column edge on the detector, and the shifts at the axis.
  double CentralColumn, CentralRow, FirstEdge, LastEdge, AxisColumnShift, AxisRowShift;
};

void PrintTo(const ConeCase& c, std::ostream* os) { *os << c.Name; }

tomoConeBeamGeometry Cone(float columnOffset, float rowOffset) {
  tomoConeBeamGeometry g;
  g.Columns = 64;
  g.Rows = 32;
  g.Projections = 180;
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 1000.0f;
  g.DetectorWidth = 128.0f;
  g.DetectorHeight = 48.0f;
  g.ColumnOffset = columnOffset;
  g.RowOffset = rowOffset;
  return g;
}

class ConeBeamGeometryCases : public ::testing::TestWithParam<ConeCase> {};

TEST_P(ConeBeamGeometryCases, CentralRayEdgesAndAxisShifts) {
  const ConeCase& c = GetParam();
  const tomoConeBeamGeometry g = Cone(c.ColumnOffset, c.RowOffset);
  EXPECT_EQ(g.ColumnPitch(), 2.0f);
  EXPECT_EQ(g.RowPitch(), 1.5f);
  EXPECT_EQ(g.AxisScale(), 0.5f);
  EXPECT_EQ(g.AxisColumnPitch(), 1.0f);
  EXPECT_EQ(g.AxisRowPitch(), 0.75f);
  EXPECT_EQ(g.AxisWidth(), 64.0f);
  EXPECT_EQ(g.AxisHeight(), 24.0f);
  EXPECT_EQ(g.AxisHalfWidth(), 32.0f);
  EXPECT_EQ(g.AxisHalfHeight(), 12.0f);
  EXPECT_DOUBLE_EQ(g.CentralRayColumn(), c.CentralColumn);
  EXPECT_DOUBLE_EQ(g.CentralRayRow(), c.CentralRow);
  EXPECT_FLOAT_EQ(g.AxisColumnShift(), static_cast<float>(c.AxisColumnShift));
  EXPECT_FLOAT_EQ(g.AxisRowShift(), static_cast<float>(c.AxisRowShift));

  const double d = 1000.0;
  const double r = 500.0;
  EXPECT_NEAR(g.Fan().ToFirstEdge, std::atan2(c.FirstEdge, d), 1e-12);
  EXPECT_NEAR(g.Fan().ToLastEdge, std::atan2(c.LastEdge, d), 1e-12);
  EXPECT_NEAR(g.Fan().Angle(), AngleBetweenRays(d, c.FirstEdge, -c.LastEdge), 1e-12);
  const double nearer = std::min(c.FirstEdge, c.LastEdge);
  const double farther = std::max(c.FirstEdge, c.LastEdge);
  EXPECT_NEAR(g.Fan().RadiusSeenWhole(), nearer > 0.0 ? AxisDistanceOfRay(r, d, nearer) : 0.0, 1e-9);
  EXPECT_NEAR(g.Fan().FartherEdgeRadius(), AxisDistanceOfRay(r, d, farther), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConeBeamGeometryCases,
    ::testing::Values(ConeCase{"Centred", 0.0f, 0.0f, 32.0, 16.0, 64.0, 64.0, 0.0, 0.0},
                      ConeCase{"FractionalOffsets", 4.5f, -3.0f, 36.5, 13.0, 73.0, 55.0, 4.5, -2.25},
                      ConeCase{"OffsetTowardsColumnZero", -20.0f, 2.0f, 12.0, 18.0, 24.0, 104.0, -20.0, 1.5},
                      ConeCase{"CentralRayOffTheDetector", 40.0f, 0.0f, 72.0, 16.0, 144.0, -16.0, 40.0, 0.0}),
    [](const ::testing::TestParamInfo<ConeCase>& info) { return std::string(info.param.Name); });

// A detector seen whole from every angle bounds the field of view: without an
// offset the circle is R W / 2 / sqrt(D^2 + (W / 2)^2), the same on both sides.
TEST(ConeBeamGeometry, CentredDetectorSeesACircleOfBothEdges) {
  tomoConeBeamGeometry g = Cone(0.0f, 0.0f);
  const double expected = 500.0 * 64.0 / std::sqrt(1000.0 * 1000.0 + 64.0 * 64.0);
  EXPECT_NEAR(g.Fan().RadiusSeenWhole(), expected, 1e-9);
  EXPECT_NEAR(g.Fan().FartherEdgeRadius(), expected, 1e-9);
  EXPECT_NEAR(g.Fan().Angle(), 2.0 * std::atan(0.064), 1e-12);
}

// Check gives the bare reason (the filter that reports it adds its own name)
// and the kernels refuse exactly what their geometry refuses.
TEST(ScanGeometryCheck, BareReasonsSharedWithTheKernels) {
  tomoFanBeamGeometry fan;
  fan.Channels = 64;
  fan.Projections = 90;
  fan.SourceToCenter = 400.0f;
  fan.SourceToDetector = 800.0f;
  fan.DetectorWidth = 80.0f;
  EXPECT_EQ(fan.Check(), "");
  fan.ChannelOffset = 32.0f;
  EXPECT_EQ(fan.Check(), "the channel shift 32 leaves no channel of a row of 64");
  EXPECT_EQ(tomoFanBeamRowFilter::Check(fan), fan.Check());
  fan.ChannelOffset = 0.0f;
  fan.SourceToDetector = 0.0f;
  EXPECT_EQ(fan.Check(), "the source-to-detector distance must be positive");
  EXPECT_EQ(tomoFanBeamRowFilter::Check(fan), fan.Check());

  tomoConeBeamGeometry cone = Cone(0.0f, 0.0f);
  EXPECT_EQ(cone.Check(), "");
  cone.DetectorHeight = 0.0f;
  EXPECT_EQ(cone.Check(), "the detector width and height must not be zero");
  EXPECT_EQ(tomoConeBeamProjectionFilter::Check(cone), cone.Check());
  cone.DetectorHeight = std::numeric_limits<float>::infinity();
  EXPECT_EQ(tomoConeBeamProjectionFilter::Check(cone), cone.Check());
  cone.DetectorHeight = 48.0f;
  cone.Projections = 0;
  EXPECT_EQ(cone.Check(), "the number of projections must be positive");
  // What only the kernel refuses: a row too long for its FFT.
  cone.Projections = 180;
  cone.Columns = (1 << 29) + 1;
  EXPECT_EQ(cone.Check(), "");
  EXPECT_EQ(tomoConeBeamProjectionFilter::Check(cone), "the detector is too large for one batched FFT");
}
}  // namespace
