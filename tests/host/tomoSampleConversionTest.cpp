#include "tomoSampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// Integers are made single before the product, so a 32-bit sample loses its
// low bits first: 2^24 + 1 becomes 2^24, times 3 is 50331648.  Forming the
// product exactly and rounding afterwards would give 50331652.
TEST(tomoSampleConversion, IntegersAreMadeSingleBeforeTheProduct) {
  EXPECT_EQ(tomoWeightSample<std::int32_t>(16777217, 3.0f), 50331648.0f);
  EXPECT_EQ(tomoWeightSample<std::int8_t>(-128, 0.25f), -32.0f);
  EXPECT_EQ(tomoWeightSample<std::uint8_t>(255, 2.0f), 510.0f);
  EXPECT_EQ(tomoWeightSample<std::int16_t>(-32768, 0.5f), -16384.0f);
  EXPECT_EQ(tomoWeightSample<std::uint16_t>(65535, 1.0f), 65535.0f);
  // Unsigned values of 2^31 and more stay positive.
  EXPECT_EQ(tomoWeightSample<std::uint32_t>(4294967295u, 0.5f), 2147483648.0f);
  EXPECT_EQ(tomoSampleToFloat<std::uint32_t>(2147483648u), 2147483648.0f);
  EXPECT_EQ(tomoSampleToFloat<std::int32_t>(16777217), 16777216.0f);
}

TEST(tomoSampleConversion, FloatProductIsTheRoundedExactProduct) {
  // A product of two floats is exact in double, so rounding it once is the
  // correctly rounded single product.
  const float samples[] = {0.1f, -3.7f, 1e-30f, 123456.789f};
  const float weights[] = {3.0f, 0.7071f, 1e-10f, 0.999f};
  for (float s : samples) {
    for (float w : weights) {
      EXPECT_EQ(tomoWeightSample<float>(s, w),
                static_cast<float>(static_cast<double>(s) * static_cast<double>(w)))
          << s << " * " << w;
    }
  }
}

// 1 + 2^-24 lies halfway between two floats and would round to 1 on its own;
// kept in double, its product with 3 rounds up to the float above 3.
TEST(tomoSampleConversion, DoubleSampleKeepsItsPrecisionThroughTheProduct) {
  const double sample = 1.0 + std::ldexp(1.0, -24);
  EXPECT_EQ(tomoWeightSample<double>(sample, 3.0f), std::nextafter(3.0f, 4.0f));
  EXPECT_EQ(tomoSampleToFloat<double>(sample), 1.0f);
  EXPECT_EQ(tomoSampleToDouble<double>(sample), sample);
  EXPECT_EQ(tomoSampleToDouble<std::uint32_t>(4294967295u), 4294967295.0);
  EXPECT_EQ(tomoSampleToDouble<std::int32_t>(-2147483647 - 1), -2147483648.0);
}
