#include "tomoRampFilter.h"

#include "tomoKernelReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
std::vector<float> Response(int n)
{
  std::vector<float> r(static_cast<std::size_t>(n), -1.0f);
  BuildRampFilter(r.data(), n);
  return r;
}

class RampFilterLength : public ::testing::TestWithParam<int>
{
};

// Every bin against the magnitude of a direct double-precision DFT of the
// spatial kernel, with the window.
TEST_P(RampFilterLength, MatchesDirectTransformOfTheKernel)
{
  const int n = GetParam();
  const std::vector<float> r = Response(n);
  const std::vector<double> expected = tomoKernelReference::RampResponse(n);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(r[i], expected[i], 2e-7 + 2e-6 * expected[i]) << "n = " << n << ", bin " << i;
}

TEST_P(RampFilterLength, IsEvenAndNonNegative)
{
  const int n = GetParam();
  const std::vector<float> r = Response(n);
  for (int k = 0; k < n; ++k)
    EXPECT_GE(r[k], 0.0f) << "bin " << k;
  for (int k = 1; k <= n / 2; ++k)
    EXPECT_EQ(r[n - k], r[k]) << "n = " << n << ", bin " << k;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RampFilterLength,
                         ::testing::Values(1, 2, 4, 8, 16, 64, 512, 4096));

// The ramp 1/4 (times window 0.54) at a quarter of the sampling rate, where
// every odd term of the kernel's cosine series vanishes; near 1/2 (times 0.08)
// at Nyquist.
TEST(RampFilter, QuarterAndNyquistBins)
{
  for (int n = 4; n <= 4096; n *= 2)
  {
    const std::vector<float> r = Response(n);
    EXPECT_NEAR(r[n / 4], 0.25 * 0.54, 1e-6) << "n = " << n;
    EXPECT_NEAR(r[n / 2], 0.04, 0.004) << "n = " << n;
  }
}

struct HandCase
{
  int n;
  std::vector<double> values;
  double tolerance;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << "n = " << c.n; }

class RampFilterHandValues : public ::testing::TestWithParam<HandCase>
{
};

TEST_P(RampFilterHandValues, MatchesHandComputedResponse)
{
  const HandCase& c = GetParam();
  const std::vector<float> r = Response(c.n);
  for (int i = 0; i < c.n; ++i)
    EXPECT_NEAR(r[i], c.values[i], c.tolerance) << "n = " << c.n << ", bin " << i;
}

// n = 1: the single kernel value; n = 2: 0.25 and 0.25 * 0.08 at Nyquist;
// n = 4: 1/4 - 2/pi^2, 1/4 * 0.54, (1/4 + 2/pi^2) * 0.08, 1/4 * 0.54.
INSTANTIATE_TEST_SUITE_P(
  SmallLengths, RampFilterHandValues,
  ::testing::Values(HandCase{1, {0.25}, 1e-7}, HandCase{2, {0.25, 0.02}, 1e-7},
                    HandCase{4, {0.0474, 0.135, 0.0362, 0.135}, 1e-4},
                    HandCase{8, {0.0248, 0.106, 0.135, 0.0810, 0.0380, 0.0810, 0.135, 0.106},
                             5e-4}));

// A length below 1 is no length: the array is left alone.
TEST(RampFilter, NonPositiveLengthWritesNothing)
{
  float sentinel = 7.0f;
  BuildRampFilter(&sentinel, 0);
  BuildRampFilter(&sentinel, -4);
  EXPECT_EQ(sentinel, 7.0f);
}

struct LengthCase
{
  int count;
  int powerOfTwo;  // PowerOfTwoLength(count)
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << "count " << c.count; }

class FFTLengthRule : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(FFTLengthRule, SmallestPowerOfTwoNotBelow)
{
  EXPECT_EQ(PowerOfTwoLength(GetParam().count), GetParam().powerOfTwo);
}

// 2^24 + 1 made single rounds down to 2^24: the exponent alone would give a
// length below the count.
INSTANTIATE_TEST_SUITE_P(
  Counts, FFTLengthRule,
  ::testing::Values(LengthCase{1, 1}, LengthCase{2, 2}, LengthCase{3, 4}, LengthCase{511, 512},
                    LengthCase{512, 512}, LengthCase{513, 1024}, LengthCase{600, 1024},
                    LengthCase{1199, 2048}, LengthCase{(1 << 24) + 1, 1 << 25},
                    LengthCase{(1 << 30) - 1, 1 << 30}, LengthCase{1 << 30, 1 << 30},
                    LengthCase{0, 0}, LengthCase{-5, 0}, LengthCase{(1 << 30) + 1, 0}));

TEST(FFTLengthRule, PowersOfTwoForBothCallers)
{
  for (int e = 0; e <= 28; ++e)
  {
    const int p = 1 << e;
    EXPECT_EQ(PowerOfTwoLength(p), p) << "2^" << e;
    // Fan-beam: strictly greater than the channel count.
    EXPECT_EQ(FanBeamFFTLength(p), 2 * p) << "2^" << e;
    if (p > 1)
    {
      EXPECT_EQ(FanBeamFFTLength(p + 1), 2 * p) << "2^" << e << " + 1";
    }
    // Cone-beam: not below 2 * columns - 1.
    EXPECT_EQ(ConeBeamFFTLength(p), p == 1 ? 1 : 2 * p) << "2^" << e;
    EXPECT_EQ(ConeBeamFFTLength(p + 1), 4 * p) << "2^" << e << " + 1";
  }
}

struct CallerCase
{
  int count;
  int fanBeam;
  int coneBeam;
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << "count " << c.count; }

class FFTLengthCallers : public ::testing::TestWithParam<CallerCase>
{
};

TEST_P(FFTLengthCallers, LengthsOfTheTwoGeometries)
{
  const CallerCase& c = GetParam();
  EXPECT_EQ(FanBeamFFTLength(c.count), c.fanBeam);
  EXPECT_EQ(ConeBeamFFTLength(c.count), c.coneBeam);
}

// A fan-beam row of one channel still gets length 2; 600 columns need
// 1199 padded samples.
INSTANTIATE_TEST_SUITE_P(Counts, FFTLengthCallers,
                         ::testing::Values(CallerCase{1, 2, 1}, CallerCase{512, 1024, 1024},
                                           CallerCase{600, 1024, 2048},
                                           CallerCase{0, 0, 0}, CallerCase{-1, 0, 0},
                                           CallerCase{(1 << 29) + 1, 1 << 30, 0}));
}
