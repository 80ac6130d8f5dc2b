// The scan options inside the two projection kernels: each sample multiplied
// by the redundancy factor of its projection and ray, the rows widened on a
// shifted detector's short side, the ramp window, and the refusals, held
// against double-precision convolutions written out here.
#include "tomoConeBeamProjectionFilter.h"
#include "tomoFanBeamRowFilter.h"

#include "tomoKernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace ref = tomoKernelReference;

tomoScanOptions RamLakWith(bool shortScan, bool offset) {
  tomoScanOptions options;
  options.ShortScanWeighting = shortScan;
  options.OffsetDetectorWeighting = offset;
  options.RampWindow = tomoRampWindow::RamLak;
  return options;
}

double Largest(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Smooth samples with structure along the row.
std::vector<double> Samples(int count, int seed) {
  std::vector<double> s(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) s[i] = 1.0 + std::sin(0.31 * i + seed) * std::cos(0.07 * i * (seed + 1));
  return s;
}

struct ConeCase {
  float ColumnOffset;
  double Range;  // EndAngle - StartAngle
  bool ShortScan;
  bool Offset;
};

void PrintTo(const ConeCase& c, std::ostream* os) {
  *os << "column offset " << c.ColumnOffset << ", range " << c.Range << (c.ShortScan ? ", short scan" : "")
      << (c.Offset ? ", offset detector" : "");
}

class ConeBeamScanOptions : public ::testing::TestWithParam<ConeCase> {};

// The filtered projection in double: column k of the detector at column
// k + lead of a row of NU + added columns (added = ceil(2 |offset|) on the
// short side when offset weights apply), its sample times the cosine weight
// and the redundancy factor of projection p, convolved without wrap-around
// with the Ram-Lak kernel of the padded length, times (pi / P) R^2 / du.
TEST_P(ConeBeamScanOptions, MatchesTheWeightedWidenedConvolution) {
  const ConeCase& c = GetParam();
  tomoConeBeamGeometry g;
  g.Columns = 40;
  g.Rows = 3;
  g.Projections = 30;
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 900.0f;
  g.DetectorWidth = 3.0f * g.Columns;
  g.DetectorHeight = 2.5f * g.Rows;
  g.ColumnOffset = c.ColumnOffset;
  g.RowOffset = 0.4f;
  g.StartAngle = 20.0;
  g.EndAngle = 20.0 + c.Range;
  const tomoScanOptions options = RamLakWith(c.ShortScan, c.Offset);

  const bool widened = c.Offset && c.ColumnOffset != 0.0f;
  const int added = widened ? static_cast<int>(std::ceil(2.0 * std::fabs(c.ColumnOffset))) : 0;
  const int lead = c.ColumnOffset < 0.0f ? added : 0;
  const int columns = g.Columns + added;

  tomoConeBeamProjectionFilter filter;
  ASSERT_EQ(filter.Setup(g, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0, options), "");
  const tomoConeBeamGeometry& out = filter.GetOutputGeometry();
  ASSERT_EQ(filter.GetOutputColumns(), columns);
  EXPECT_EQ(out.Columns, columns);
  EXPECT_NEAR(out.DetectorWidth, 3.0 * columns, 1e-4);
  // The central ray stays on the same place of the data.
  EXPECT_NEAR(0.5 * columns + out.ColumnOffset, 0.5 * g.Columns + g.ColumnOffset + lead, 1e-5);
  EXPECT_LE(std::fabs(out.ColumnOffset), widened ? 0.5f : std::fabs(c.ColumnOffset));
  EXPECT_EQ(filter.IsWeighted(),
            tomoRedundancyWeightingApplies(tomoConeBeamProjectionFilter::Redundancy(g, options)));

  const double m = double(g.SourceToCenter) / g.SourceToDetector;
  const double du = double(g.DetectorWidth) / g.Columns * m;
  const double dv = double(g.DetectorHeight) / g.Rows * m;
  const double r = g.SourceToCenter;
  const int length = ref::PowerOfTwoAtLeast(2LL * columns - 1);
  ASSERT_EQ(filter.GetFFTLength(), length);
  const std::vector<double> kernel = ref::EquivalentKernel(ref::RampMagnitude(length));
  std::vector<double> fanAngles(static_cast<std::size_t>(g.Columns));
  for (int k = 0; k < g.Columns; ++k)
    fanAngles[k] = std::atan((0.5 * g.Columns + g.ColumnOffset - (k + 0.5)) * du / r);
  std::vector<float> factors(static_cast<std::size_t>(g.Projections) * g.Columns);
  tomoRedundancyFactors(tomoConeBeamProjectionFilter::Redundancy(g, options), fanAngles.data(), g.Columns,
                        factors.data());

  for (int p : {0, 7, 29}) {
    const std::vector<double> x = Samples(g.Columns * g.Rows, p);
    const std::vector<float> input(x.begin(), x.end());
    std::vector<float> filtered(static_cast<std::size_t>(columns) * g.Rows, std::nanf(""));
    filter.FilterProjection(input.data(), p, filtered.data());
    std::vector<double> expected(filtered.size());
    for (int row = 0; row < g.Rows; ++row)
      for (int n = 0; n < columns; ++n) {
        double sum = 0.0;
        for (int k = 0; k < g.Columns; ++k) {
          const double u = (k + 0.5 - 0.5 * g.Columns - g.ColumnOffset) * du;
          const double v = (row + 0.5 - 0.5 * g.Rows - g.RowOffset) * dv;
          const double weight = r / std::sqrt(u * u + v * v + r * r) * factors[p * g.Columns + k];
          sum += weight * input[row * g.Columns + k] * kernel[std::abs(n - (k + lead))];
        }
        expected[row * columns + n] = ref::Pi / g.Projections / du * r * r * sum;
      }
    const double tolerance = 1e-5 * Largest(expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_NEAR(filtered[i], expected[i], tolerance) << "projection " << p << ", value " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamScanOptions,
                         ::testing::Values(ConeCase{0.0f, 210.0, true, true},      // Parker only
                                           ConeCase{0.0f, -250.0, true, false},    // turning back
                                           ConeCase{9.5f, 360.0, false, true},     // widened after
                                           ConeCase{-7.25f, 360.0, true, true},    // widened before
                                           ConeCase{-4.0f, 225.0, true, true},     // both
                                           ConeCase{6.0f, 360.0, false, false}));  // nothing applies

struct FanCase {
  int Shift;
  double Range;
  bool ShortScan;
  bool Offset;
};

void PrintTo(const FanCase& c, std::ostream* os) {
  *os << "shift " << c.Shift << ", range " << c.Range << (c.ShortScan ? ", short scan" : "")
      << (c.Offset ? ", offset detector" : "");
}

class FanBeamScanOptions : public ::testing::TestWithParam<FanCase> {};

// The filtered row in double on the centred row of N + 2 |shift| channels
// when offset weights apply (data channel j on channel j + |shift| - shift),
// else on the classic row (data channel i + shift on channel i, |shift|
// dropped at each end); each sample times the cosine weight and the factor of
// its projection, convolved circularly over the FFT length with the Ram-Lak
// kernel, times (pi / P) R^2 / du0.
TEST_P(FanBeamScanOptions, MatchesTheWeightedWidenedConvolution) {
  const FanCase& c = GetParam();
  tomoFanBeamGeometry g;
  g.Channels = 48;
  g.Projections = 40;
  g.SourceToCenter = 400.0f;
  g.SourceToDetector = 800.0f;
  g.DetectorWidth = 120.0f;
  g.ChannelOffset = static_cast<float>(c.Shift);
  g.StartAngle = -30.0;
  g.EndAngle = -30.0 + c.Range;
  const tomoScanOptions options = RamLakWith(c.ShortScan, c.Offset);

  const int a = std::abs(c.Shift);
  const bool widened = c.Offset && c.Shift != 0;
  const int channels = widened ? g.Channels + 2 * a : g.Channels;
  const int lead = widened ? a - c.Shift : -c.Shift;
  const int first = widened ? lead : a, end = widened ? lead + g.Channels : g.Channels - a;

  tomoFanBeamRowFilter rows;
  ASSERT_EQ(rows.Setup(g, options), "");
  ASSERT_EQ(rows.GetChannels(), channels);
  EXPECT_EQ(rows.GetInputChannels(), g.Channels);
  EXPECT_EQ(rows.GetOutputGeometry().Channels, channels);
  EXPECT_NEAR(rows.GetOutputGeometry().DetectorWidth, 2.5 * channels, 1e-4);
  EXPECT_EQ(rows.GetOutputGeometry().ChannelShift(), widened ? 0 : c.Shift);

  const double r = g.SourceToCenter;
  const double du0 = double(g.DetectorWidth) / g.Channels * (r / g.SourceToDetector);
  const int length = ref::PowerOfTwoAtLeast(channels + 1);
  ASSERT_EQ(rows.GetFFTLength(), length);
  const std::vector<double> kernel = ref::EquivalentKernel(ref::RampMagnitude(length));
  std::vector<double> fanAngles(static_cast<std::size_t>(channels));
  for (int i = 0; i < channels; ++i) fanAngles[i] = std::atan((0.5 * channels - (i + 0.5)) * du0 / r);
  std::vector<float> factors(static_cast<std::size_t>(g.Projections) * channels);
  tomoRedundancyFactors(tomoFanBeamRowFilter::Redundancy(g, options), fanAngles.data(), channels,
                        factors.data());

  for (int p : {0, 13, 39}) {
    const std::vector<double> x = Samples(g.Channels, p);
    const std::vector<float> input(x.begin(), x.end());
    std::vector<float> filtered(static_cast<std::size_t>(channels), std::nanf(""));
    rows.FilterRow(input.data(), p, filtered.data());
    std::vector<double> weighted(static_cast<std::size_t>(length), 0.0);
    for (int i = first; i < end; ++i) {
      const double t = (i + 0.5 - 0.5 * channels) * du0;
      weighted[i] = r / std::sqrt(t * t + r * r) * factors[p * channels + i] * input[i - lead];
    }
    std::vector<double> expected(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) {
      double sum = 0.0;
      for (int j = 0; j < length; ++j) sum += weighted[j] * kernel[((i - j) % length + length) % length];
      expected[i] = ref::Pi / g.Projections / du0 * r * r * sum;
    }
    const double tolerance = 1e-5 * Largest(expected);
    for (int i = 0; i < channels; ++i)
      ASSERT_NEAR(filtered[i], expected[i], tolerance) << "projection " << p << ", channel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FanBeamScanOptions,
                         ::testing::Values(FanCase{0, 200.0, true, true},     // Parker only
                                           FanCase{0, -240.0, true, false},   // turning back
                                           FanCase{10, 360.0, false, true},   // widened
                                           FanCase{-7, 360.0, true, true},    // widened the other way
                                           FanCase{-3, 215.0, true, true},    // both
                                           FanCase{5, 220.0, true, false}));  // classic row, Parker

struct RefusalCase {
  const char* Name;
  tomoScanOptions Options;
  double Range;
  float Offset;  // columns (cone beam) or channels (fan beam)
  const char* Expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

tomoScanOptions With(void (*change)(tomoScanOptions&)) {
  tomoScanOptions options;
  change(options);
  return options;
}

class ScanOptionKernelRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Both kernels refuse what cannot be weighted or filtered, before anything is
// allocated, with the same reason.
TEST_P(ScanOptionKernelRefusal, BothKernelsSayWhy) {
  const RefusalCase& c = GetParam();
  tomoConeBeamGeometry cone;
  cone.Columns = 32;
  cone.Rows = 4;
  cone.Projections = 10;
  cone.SourceToCenter = 500.0f;
  cone.SourceToDetector = 900.0f;
  cone.DetectorWidth = 96.0f;
  cone.DetectorHeight = 12.0f;
  cone.ColumnOffset = c.Offset;
  cone.EndAngle = c.Range;
  tomoFanBeamGeometry fan;
  fan.Channels = 32;
  fan.Projections = 10;
  fan.SourceToCenter = 500.0f;
  fan.SourceToDetector = 900.0f;
  fan.DetectorWidth = 96.0f;
  fan.ChannelOffset = c.Offset;
  fan.EndAngle = c.Range;
  const std::string coneProblem = tomoConeBeamProjectionFilter::Check(cone, c.Options);
  const std::string fanProblem = tomoFanBeamRowFilter::Check(fan, c.Options);
  EXPECT_NE(coneProblem.find(c.Expected), std::string::npos) << coneProblem;
  EXPECT_NE(fanProblem.find(c.Expected), std::string::npos) << fanProblem;
  tomoConeBeamProjectionFilter coneFilter;
  EXPECT_EQ(coneFilter.Setup(cone, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0, c.Options),
            coneProblem);
  EXPECT_FALSE(coneFilter.IsReady());
  tomoFanBeamRowFilter rows;
  EXPECT_EQ(rows.Setup(fan, c.Options), fanProblem);
  EXPECT_FALSE(rows.IsReady());
}

// The detector spans a fan angle of 2 atan(48 / 900) = 6.11 degrees.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOptionKernelRefusal,
    ::testing::Values(RefusalCase{"TooShort", With([](tomoScanOptions& o) { o.ShortScanWeighting = true; }),
                                  -185.0, 0.0f,
                                  "the angular range of 185.00 degrees is shorter than the 186.11 degrees"},
                      RefusalCase{"CutoffZero", With([](tomoScanOptions& o) { o.RampCutoff = 0.0; }), 360.0,
                                  0.0f, "cut-off must lie in (0, 1]"},
                      RefusalCase{"CutoffNaN", With([](tomoScanOptions& o) { o.RampCutoff = std::nan(""); }),
                                  360.0, 0.0f, "cut-off must lie in (0, 1]"},
                      RefusalCase{"UnknownWindow",
                                  With([](tomoScanOptions& o) { o.UnknownRampWindow = "blackman"; }), 360.0,
                                  0.0f, "unknown ramp window 'blackman'"},
                      RefusalCase{"DetectorMissesTheAxis",
                                  With([](tomoScanOptions& o) { o.OffsetDetectorWeighting = true; }), 360.0,
                                  16.0f, "does not reach the rotation axis"}));

// Asked to reconstruct anyway, a short range is weighted as well as it can
// be; the refusal is only about the range.
TEST(ScanOptionKernels, ShortRangeReconstructedWhenAsked) {
  tomoFanBeamGeometry fan;
  fan.Channels = 32;
  fan.Projections = 10;
  fan.SourceToCenter = 500.0f;
  fan.SourceToDetector = 900.0f;
  fan.DetectorWidth = 96.0f;
  fan.EndAngle = 150.0;
  tomoScanOptions options;
  options.ShortScanWeighting = true;
  EXPECT_NE(tomoFanBeamRowFilter::Check(fan, options), "");
  options.ReconstructShortRange = true;
  tomoFanBeamRowFilter rows;
  ASSERT_EQ(rows.Setup(fan, options), "");
  EXPECT_TRUE(rows.IsWeighted());
}
}  // namespace
