// Line integrals to detector counts, I = round(i0 exp(-p)) within [0, 65535].
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tomoPhantom/Intensity.h"

namespace {

TEST(Intensity, RoundsAndClamps) {
  const std::vector<float> p = {0.0f,     float(std::log(2.0)), float(std::log(4.0)), -1.0f, 50.0f, INFINITY,
                                -INFINITY};
  // 1000, 500, 250; e * 1000 = 2718.28; e^-50 * 1000 rounds to 0.
  EXPECT_EQ(tomoPhantom::ToIntensity(p, 1000.0),
            (std::vector<std::uint16_t>{1000, 500, 250, 2718, 0, 0, 65535}));
  // 1.6 and 1.4 counts round to the nearest count, 3 e = 8.15 to 8; 60000 e is past the top.
  EXPECT_EQ(tomoPhantom::ToIntensity({float(std::log(3.0 / 1.6)), float(std::log(3.0 / 1.4)), -1.0f}, 3.0),
            (std::vector<std::uint16_t>{2, 1, 8}));
  EXPECT_EQ(tomoPhantom::ToIntensity({-1.0f}, 60000.0), (std::vector<std::uint16_t>{65535}));
}

TEST(Intensity, RefusesWhatWouldLookLikeValidCounts) {
  EXPECT_THROW(tomoPhantom::ToIntensity({0.5f, NAN}, 1000.0), std::invalid_argument);
  EXPECT_THROW(tomoPhantom::ToIntensity({0.5f}, 0.0), std::invalid_argument);
  EXPECT_THROW(tomoPhantom::ToIntensity({0.5f}, NAN), std::invalid_argument);
}

}  // namespace
