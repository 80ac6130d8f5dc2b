#include "tomoFanBeamRowFilter.h"

#include "tomoKernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {
namespace ref = tomoKernelReference;

struct FanGeometry {
  int channels;
  int projections;
  float sourceToCenter;
  float sourceToDetector;
  float detectorWidth;
  int shift;
};

// The same geometry as the library takes it, the shift as a channel offset.
tomoFanBeamGeometry Library(const FanGeometry& g) {
  tomoFanBeamGeometry geometry;
  geometry.Channels = g.channels;
  geometry.Projections = g.projections;
  geometry.SourceToCenter = g.sourceToCenter;
  geometry.SourceToDetector = g.sourceToDetector;
  geometry.DetectorWidth = g.detectorWidth;
  geometry.ChannelOffset = static_cast<float>(g.shift);
  return geometry;
}

// The filtered row in double: cosine weights from the fan geometry, the row
// shifted by whole channels with |shift| channels zeroed at each end, then a
// direct circular convolution of length L (smallest power of two above N)
// with the kernel equivalent to the windowed ramp, times (pi / P) R^2 / du0.
std::vector<double> ReferenceRow(const FanGeometry& g, const std::vector<double>& row) {
  const int n = g.channels;
  const double r = g.sourceToCenter;
  const double du0 = (r / g.sourceToDetector) * (static_cast<double>(g.detectorWidth) / n);
  const double halfWidth0 = 0.5 * g.detectorWidth * (r / g.sourceToDetector);
  const int length = ref::PowerOfTwoAtLeast(n + 1);
  const std::vector<double> kernel = ref::EquivalentKernel(ref::RampResponse(length));

  std::vector<double> weighted(static_cast<std::size_t>(length), 0.0);
  const int dropped = std::abs(g.shift);
  for (int i = dropped; i < n - dropped; ++i) {
    const double t = (i + 0.5) * du0 - halfWidth0;
    weighted[i] = r / std::sqrt(t * t + r * r) * row[i + g.shift];
  }
  const double scale = ref::Pi / g.projections / du0 * r * r;
  std::vector<double> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < length; ++j) sum += weighted[j] * kernel[((i - j) % length + length) % length];
    out[i] = scale * sum;
  }
  return out;
}

// Deterministic samples spread over a good part of the type's range.
template <class T>
std::vector<T> Samples(int count, unsigned seed) {
  std::vector<T> s(static_cast<std::size_t>(count));
  unsigned state = seed;
  for (T& v : s) {
    state = state * 1664525u + 1013904223u;
    const double unit = (state >> 8) / double(1u << 24);  // [0, 1)
    if (std::is_floating_point<T>::value)
      v = static_cast<T>(10.0 * unit - 3.0 + 1e-9 * unit);
    else if (std::is_signed<T>::value)
      v = static_cast<T>((2.0 * unit - 1.0) * 0.8 * double(std::numeric_limits<T>::max()));
    else
      v = static_cast<T>(unit * 0.9 * double(std::numeric_limits<T>::max()));
  }
  return s;
}

const FanGeometry FanCases[] = {
    {1, 360, 500.0f, 1000.0f, 2.0f, 0},       // one channel, L = 2
    {5, 12, 300.0f, 450.0f, 10.0f, 2},        // odd N, one channel survives
    {32, 90, 400.0f, 800.0f, 80.0f, 0},       // power of two: L = 2N
    {32, 90, 400.0f, 800.0f, 80.0f, 3},       // data channel i + 3 on channel i
    {32, 90, 400.0f, 800.0f, 80.0f, -3},      // data channel i - 3 on channel i
    {50, 7, 250.0f, 600.0f, -120.0f, 1},      // mirrored detector
    {100, 360, 1000.0f, 1500.0f, 400.0f, 0},  // wide fan angle
};

template <class T>
class FanBeamRowFilterTyped : public ::testing::Test {};

using SampleTypes = ::testing::Types<std::int8_t, std::uint16_t, std::int32_t, std::uint32_t, float, double>;
TYPED_TEST_SUITE(FanBeamRowFilterTyped, SampleTypes);

TYPED_TEST(FanBeamRowFilterTyped, MatchesDoublePrecisionReference) {
  for (const FanGeometry& g : FanCases) {
    tomoFanBeamRowFilter filter;
    ASSERT_EQ(filter.Setup(Library(g)), "");
    ASSERT_EQ(filter.GetFFTLength(), ref::PowerOfTwoAtLeast(g.channels + 1));
    // Several rows through the same plans: nothing of one row may leak into
    // the next.
    for (unsigned p = 0; p < 3; ++p) {
      const std::vector<TypeParam> row = Samples<TypeParam>(g.channels, 17u + 31u * p);
      std::vector<float> out(static_cast<std::size_t>(g.channels), std::nanf(""));
      filter.FilterRow(row.data(), 0, out.data());

      const std::vector<double> expected = ReferenceRow(g, std::vector<double>(row.begin(), row.end()));
      double largest = 0.0;
      for (double v : expected) largest = std::max(largest, std::abs(v));
      for (int i = 0; i < g.channels; ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5 * largest + 1e-30)
            << "N = " << g.channels << ", shift " << g.shift << ", row " << p << ", channel " << i;
    }
  }
}

// The dropped channels are zero before filtering: a row that is non-zero only
// there filters to exactly zero, whatever the sign of the shift.
TEST(FanBeamRowFilter, ShiftDropsChannelsAtBothEnds) {
  for (int shift : {3, -3}) {
    tomoFanBeamRowFilter filter;
    ASSERT_EQ(filter.Setup(Library({32, 90, 400.0f, 800.0f, 80.0f, shift})), "");
    // Channels 3..28 are kept: a shift of +3 reads data channels 6..31, one of
    // -3 reads 0..25.  Fill only the data channels that must not be read.
    std::vector<float> row(32, 0.0f);
    for (int i = 0; i < 32; ++i) {
      const bool read = i - shift >= 3 && i - shift <= 28;
      row[i] = read ? 0.0f : 100.0f;
    }
    std::vector<float> out(32, 1.0f);
    filter.FilterRow(row.data(), 0, out.data());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 0.0f) << "shift " << shift << ", channel " << i;
  }
}

struct CheckCase {
  FanGeometry geometry;
  bool accepted;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  const FanGeometry& g = c.geometry;
  *os << "N " << g.channels << ", P " << g.projections << ", R " << g.sourceToCenter << ", D "
      << g.sourceToDetector << ", W " << g.detectorWidth << ", shift " << g.shift
      << (c.accepted ? " (accepted)" : " (refused)");
}

class FanBeamRowFilterCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FanBeamRowFilterCheck, RefusesUnusableConfigurations) {
  const FanGeometry& g = GetParam().geometry;
  const std::string problem = tomoFanBeamRowFilter::Check(Library(g));
  tomoFanBeamRowFilter filter;
  const std::string setup = filter.Setup(Library(g));
  if (GetParam().accepted) {
    EXPECT_EQ(problem, "");
    EXPECT_EQ(setup, "");
    EXPECT_TRUE(filter.IsReady());
  } else {
    // A bare reason: the filter that reports it names itself.
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find("tomo"), std::string::npos) << problem;
    EXPECT_EQ(setup, problem);
    EXPECT_FALSE(filter.IsReady());
  }
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, FanBeamRowFilterCheck,
    ::testing::Values(
        CheckCase{{64, 90, 400.f, 800.f, 80.f, 0}, true}, CheckCase{{1, 1, 400.f, 800.f, 80.f, 0}, true},
        CheckCase{{0, 90, 400.f, 800.f, 80.f, 0}, false}, CheckCase{{-4, 90, 400.f, 800.f, 80.f, 0}, false},
        CheckCase{{64, 0, 400.f, 800.f, 80.f, 0}, false}, CheckCase{{64, -1, 400.f, 800.f, 80.f, 0}, false},
        CheckCase{{64, 90, 0.f, 800.f, 80.f, 0}, false}, CheckCase{{64, 90, -400.f, 800.f, 80.f, 0}, false},
        CheckCase{{64, 90, NaN, 800.f, 80.f, 0}, false}, CheckCase{{64, 90, 400.f, 0.f, 80.f, 0}, false},
        CheckCase{{64, 90, 400.f, 800.f, 0.f, 0}, false},
        // 2 |shift| >= N leaves nothing of a row; one less keeps
        // the middle channels.
        CheckCase{{64, 90, 400.f, 800.f, 80.f, 31}, true}, CheckCase{{64, 90, 400.f, 800.f, 80.f, 32}, false},
        CheckCase{{64, 90, 400.f, 800.f, 80.f, -32}, false},
        CheckCase{{64, 90, 400.f, 800.f, 80.f, 65}, false}, CheckCase{{5, 90, 400.f, 800.f, 80.f, 2}, true},
        CheckCase{{5, 90, 400.f, 800.f, 80.f, 3}, false}, CheckCase{{1, 90, 400.f, 800.f, 80.f, 1}, false},
        CheckCase{{64, 90, 400.f, 800.f, 80.f, INT_MIN}, false}));
}  // namespace
