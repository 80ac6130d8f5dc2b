#include "tomoRampFilter.h"

#include "tomoKernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {
std::vector<float> Response(int n) {
  std::vector<float> r(static_cast<std::size_t>(n), -1.0f);
  BuildRampFilter(r.data(), n);
  return r;
}

// The window the response is tapered with, 1 at bin 0.
double HammingWindow(int k, int n) {
  return k == 0 ? 1.0 : 0.54 + 0.46 * std::cos(2.0 * tomoKernelReference::Pi * k / n);
}

class RampFilterLength : public ::testing::TestWithParam<int> {};

// Every bin against the magnitude of a direct double-precision DFT of the
// spatial kernel, with the window.
TEST_P(RampFilterLength, MatchesDirectTransformOfTheKernel) {
  const int n = GetParam();
  const std::vector<float> r = Response(n);
  const std::vector<double> expected = tomoKernelReference::RampResponse(n);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(r[i], expected[i], 2e-7 + 2e-6 * expected[i]) << "n = " << n << ", bin " << i;
}

// The kernel's untruncated series (1/4 at 0, -1/(pi d)^2 at odd d) sums to
// exactly |f| on [-1/2, 1/2]: the untapered response rises linearly, k/n at
// bin k, up to Nyquist, on both halves of the array.  The length-n kernel
// stops at offset n/2 - 1; the odd offsets d >= m = n/2 + 1 it leaves out
// move the response by at most (2/pi^2) * sum 1/d^2 < (2/pi^2) (1/m^2 + 1/(2m)).
// (Lengths 1 and 2 hold no odd offset; the closed forms below cover them.)
class RampFilterLinearRise : public ::testing::TestWithParam<int> {};

TEST_P(RampFilterLinearRise, RisesLinearlyUpToTheKernelTruncation) {
  const int n = GetParam();
  const double pi = tomoKernelReference::Pi;
  const double m = n / 2 + 1;
  const double truncation = 2.0 / (pi * pi) * (1.0 / (m * m) + 1.0 / (2.0 * m));
  const std::vector<float> r = Response(n);
  for (int i = 0; i < n; ++i) {
    const double frequency = static_cast<double>(std::min(i, n - i)) / n;
    const double window = HammingWindow(i, n);
    EXPECT_NEAR(r[i], window * frequency, window * truncation + 2e-6) << "n = " << n << ", bin " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RampFilterLength, ::testing::Values(1, 2, 4, 8, 16, 64, 512, 4096));
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RampFilterLinearRise,
                         ::testing::Values(4, 8, 16, 64, 512, 4096, 65536));

// The ramp 1/4 (times window 0.54) at a quarter of the sampling rate, where
// every odd term of the kernel's cosine series vanishes; near 1/2 (times 0.08)
// at Nyquist.
TEST(RampFilter, QuarterAndNyquistBins) {
  for (int n = 4; n <= 4096; n *= 2) {
    const std::vector<float> r = Response(n);
    EXPECT_NEAR(r[n / 4], 0.25 * 0.54, 1e-6) << "n = " << n;
    EXPECT_NEAR(r[n / 2], 0.04, 0.004) << "n = " << n;
  }
}

// Small lengths written out by hand.  The kernel of length n holds the offsets
// |d| <= n/2 - 1; being symmetric, its transform is real:
//   H(k) = 1/4 - sum over odd 0 < d <= n/2 - 1 of (2 / (pi d)^2) cos(2 pi k d / n),
// times the window.  Every H(k) below is positive, so it equals the magnitude.
double SmallLengthResponse(int k, int n) {
  const double pi = tomoKernelReference::Pi;
  const double a1 = 2.0 / (pi * pi);        // offsets +-1
  const double a3 = 2.0 / (9.0 * pi * pi);  // offsets +-3
  double h = 0.0;
  switch (n) {
    case 1:  // the kernel is the single value 1/4 at offset 0
    case 2:  // 1/4 and 0: offset 1 is beyond the kernel
      h = 0.25;
      break;
    case 4:  // 1/4 - (2/pi^2) cos(pi k / 2)
      h = 0.25 - a1 * std::cos(pi * k / 2.0);
      break;
    case 8:  // 1/4 - (2/pi^2) cos(pi k / 4) - (2/(9 pi^2)) cos(3 pi k / 4)
      h = 0.25 - a1 * std::cos(pi * k / 4.0) - a3 * std::cos(3.0 * pi * k / 4.0);
      break;
  }
  return h * HammingWindow(k, n);
}

class RampFilterSmallLength : public ::testing::TestWithParam<int> {};

TEST_P(RampFilterSmallLength, MatchesTheClosedForm) {
  const int n = GetParam();
  const std::vector<float> r = Response(n);
  for (int k = 0; k < n; ++k) {
    const double expected = SmallLengthResponse(k, n);
    EXPECT_GT(expected, 0.0) << "the closed form above assumes a positive H(" << k << ")";
    EXPECT_NEAR(r[k], expected, 1e-7 + 1e-6 * expected) << "n = " << n << ", bin " << k;
  }
}

// The rounded values quoted for these lengths, e.g. 0.0474, 0.135, 0.0362,
// 0.135 for n = 4, follow from the same closed forms to the digits given
// (half a unit of the third significant digit).
TEST(RampFilter, ClosedFormsGiveTheQuotedSmallLengthValues) {
  const std::vector<std::vector<double>> quoted = {
      {0.25},
      {0.25, 0.02},
      {0.0474, 0.135, 0.0362, 0.135},
      {0.0248, 0.106, 0.135, 0.0810, 0.0380, 0.0810, 0.135, 0.106},
  };
  for (const std::vector<double>& values : quoted) {
    const int n = static_cast<int>(values.size());
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(SmallLengthResponse(k, n), values[k],
                  0.5 * std::pow(10.0, std::floor(std::log10(values[k])) - 2))
          << "n = " << n << ", bin " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(HandWritten, RampFilterSmallLength, ::testing::Values(1, 2, 4, 8));

// A length below 1 is no length: the array is left alone.
TEST(RampFilter, NonPositiveLengthWritesNothing) {
  float sentinel = 7.0f;
  BuildRampFilter(&sentinel, 0);
  BuildRampFilter(&sentinel, -4);
  EXPECT_EQ(sentinel, 7.0f);
}

struct LengthCase {
  int count;
  int powerOfTwo;  // PowerOfTwoLength(count)
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << "count " << c.count; }

class FFTLengthRule : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FFTLengthRule, SmallestPowerOfTwoNotBelow) {
  EXPECT_EQ(PowerOfTwoLength(GetParam().count), GetParam().powerOfTwo);
}

// 2^24 + 1 made single rounds down to 2^24: the exponent alone would give a
// length below the count.
INSTANTIATE_TEST_SUITE_P(Counts, FFTLengthRule,
                         ::testing::Values(LengthCase{1, 1}, LengthCase{2, 2}, LengthCase{3, 4},
                                           LengthCase{511, 512}, LengthCase{512, 512}, LengthCase{513, 1024},
                                           LengthCase{600, 1024}, LengthCase{1199, 2048},
                                           LengthCase{(1 << 24) + 1, 1 << 25},
                                           LengthCase{(1 << 30) - 1, 1 << 30}, LengthCase{1 << 30, 1 << 30},
                                           LengthCase{0, 0}, LengthCase{-5, 0},
                                           LengthCase{(1 << 30) + 1, 0}));

TEST(FFTLengthRule, PowersOfTwoForBothCallers) {
  for (int e = 0; e <= 28; ++e) {
    const int p = 1 << e;
    EXPECT_EQ(PowerOfTwoLength(p), p) << "2^" << e;
    // Fan-beam: strictly greater than the channel count.
    EXPECT_EQ(FanBeamFFTLength(p), 2 * p) << "2^" << e;
    if (p > 1) {
      EXPECT_EQ(FanBeamFFTLength(p + 1), 2 * p) << "2^" << e << " + 1";
    }
    // Cone-beam: not below 2 * columns - 1.
    EXPECT_EQ(ConeBeamFFTLength(p), p == 1 ? 1 : 2 * p) << "2^" << e;
    EXPECT_EQ(ConeBeamFFTLength(p + 1), 4 * p) << "2^" << e << " + 1";
  }
}

struct CallerCase {
  int count;
  int fanBeam;
  int coneBeam;
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << "count " << c.count; }

class FFTLengthCallers : public ::testing::TestWithParam<CallerCase> {};

TEST_P(FFTLengthCallers, LengthsOfTheTwoGeometries) {
  const CallerCase& c = GetParam();
  EXPECT_EQ(FanBeamFFTLength(c.count), c.fanBeam);
  EXPECT_EQ(ConeBeamFFTLength(c.count), c.coneBeam);
}

// A fan-beam row of one channel still gets length 2; 600 columns need
// 1199 padded samples.
INSTANTIATE_TEST_SUITE_P(Counts, FFTLengthCallers,
                         ::testing::Values(CallerCase{1, 2, 1}, CallerCase{512, 1024, 1024},
                                           CallerCase{600, 1024, 2048}, CallerCase{0, 0, 0},
                                           CallerCase{-1, 0, 0}, CallerCase{(1 << 29) + 1, 1 << 30, 0}));
}  // namespace
