// The default window of slice pictures shows soft tissue, not the slice's range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PictureWindow.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace tomorecon;

namespace {

// The Shepp-Logan head: air 0, skull 2, brain 1.02, its features 1.0 to 1.04.
// The window is the brain level +-10 % and holds every feature, not the skull.
TEST(PictureWindow, HeadShowsTheBrainAndItsFeatures) {
  const tomoPhantom::Grid2D grid{-1.05, 1.05, -1.05, 1.05, 256, 256, tomoPhantom::RowOrder::YMinFirst};
  const std::vector<float> head = tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan2D(1.0), grid, 1);
  const PictureWindow w = PictureWindow::SoftTissue(head.data(), head.size());
  EXPECT_NEAR(w.lo, 0.9 * 1.02, 1e-3);
  EXPECT_NEAR(w.hi, 1.1 * 1.02, 1e-3);
}

// 60 % air, 30 % tissue at 1, 10 % bone at 3, with NaNs left out.
TEST(PictureWindow, HandMadeSlice) {
  std::vector<float> slice(100, 0.0f);
  for (int i = 60; i < 90; ++i) slice[i] = 1.0f;
  for (int i = 90; i < 100; ++i) slice[i] = 3.0f;
  slice.push_back(std::numeric_limits<float>::quiet_NaN());
  const PictureWindow w = PictureWindow::SoftTissue(slice.data(), slice.size());
  EXPECT_DOUBLE_EQ(w.lo, 0.9);
  EXPECT_DOUBLE_EQ(w.hi, 1.1);
}

struct Fallback {
  const char* name;
  std::vector<float> slice;
  double lo, hi;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Fallback& c, std::ostream* os) { *os << c.name; }
class WithoutTissue : public ::testing::TestWithParam<Fallback> {};

TEST_P(WithoutTissue, FallsBackToPercentiles) {
  const Fallback& c = GetParam();
  const PictureWindow w = PictureWindow::SoftTissue(c.slice.data(), c.slice.size());
  EXPECT_DOUBLE_EQ(w.lo, c.lo);
  EXPECT_DOUBLE_EQ(w.hi, c.hi);
}

INSTANTIATE_TEST_SUITE_P(
    Slices, WithoutTissue,
    ::testing::Values(Fallback{"flat", std::vector<float>(50, 5.0f), 5, 5},
                      Fallback{"all_nan", std::vector<float>(4, std::numeric_limits<float>::quiet_NaN()), 0,
                               0},
                      Fallback{"negative", {-4, -3, -3, -3, -2, -2, -1, -1, -1, -1}, -4, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
