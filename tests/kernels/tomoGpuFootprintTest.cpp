// The graphics memory and the driver-bounded texture sides of each filter,
// against hand-counted textures of small runs.
#include "tomoGpuFootprint.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {
using Limit = tomoGpuFootprint::Limit;

tomoConeBeamGeometry Detector(int columns, int rows) {
  tomoConeBeamGeometry g;
  g.Columns = columns;
  g.Rows = rows;
  return g;
}

// The bound of the side named `what`, or fails.
Limit BoundOf(const tomoGpuFootprint& footprint, const std::string& what, long long texels) {
  for (const tomoGpuFootprint::Side& side : footprint.Sides)
    if (what == side.What) {
      EXPECT_EQ(side.Texels, texels) << what;
      return side.Bound;
    }
  ADD_FAILURE() << "no side " << what;
  return Limit::TextureSize;
}

TEST(GpuFootprint, FanBeamHoldsOneAccumulatorPerSliceARenderTargetAndSevenRows) {
  tomoFanBeamGeometry g;
  g.Channels = 100;
  const tomoGpuFootprint f = tomoGpuFootprint::FanBeam(g, 20, 10, 3);
  // 3 accumulators + 1 render target of 20 x 10 floats, 7 rows of 100 floats.
  EXPECT_EQ(f.Bytes, 4u * 200 * 4 + 7u * 100 * 4);
  EXPECT_FALSE(f.Overflows);
  EXPECT_EQ(BoundOf(f, "the output width", 20), Limit::RectangleTextureSize);
  EXPECT_EQ(BoundOf(f, "the output height", 10), Limit::RectangleTextureSize);
  EXPECT_EQ(BoundOf(f, "the channel count", 100), Limit::TextureSize);
}

TEST(GpuFootprint, ConeBeamFiltersHoldTheirBlockAndEightProjections) {
  // Block of 4 slices: the fast filter's 3-D texture has 5 layers, the
  // backprojector 4 accumulators and a render target; both 8 images of
  // 100 x 30.
  const tomoGpuFootprint fast = tomoGpuFootprint::FastConeBeam(Detector(100, 30), 20, 10, 4);
  const tomoGpuFootprint ct = tomoGpuFootprint::ConeBeamBackProjector(Detector(100, 30), 20, 10, 4);
  EXPECT_EQ(fast.Bytes, 20u * 10 * 5 * 4 + 8u * 100 * 30 * 4);
  EXPECT_EQ(ct.Bytes, 4u * 20 * 10 * 4 + 20u * 10 * 4 + 8u * 100 * 30 * 4);

  // The 3-D accumulator bounds every side of the fast filter's slices by the
  // 3-D limit; the backprojector's rectangles only by the rectangle limit.
  EXPECT_EQ(BoundOf(fast, "the output width", 20), Limit::Texture3DSize);
  EXPECT_EQ(BoundOf(fast, "the slices per block plus one", 5), Limit::Texture3DSize);
  EXPECT_EQ(BoundOf(fast, "the detector column count", 100), Limit::TextureSize);
  EXPECT_EQ(BoundOf(fast, "the projections of a group", 8), Limit::ArrayTextureLayers);
  EXPECT_EQ(BoundOf(ct, "the output height", 10), Limit::RectangleTextureSize);
  EXPECT_EQ(BoundOf(ct, "the detector row count", 30), Limit::TextureSize);
}

TEST(GpuFootprint, SizesBeyondSixtyFourBitsAreFlagged) {
  tomoFanBeamGeometry g;
  g.Channels = 1;
  EXPECT_TRUE(tomoGpuFootprint::FanBeam(g, INT_MAX, INT_MAX, INT_MAX).Overflows);
  EXPECT_TRUE(tomoGpuFootprint::FastConeBeam(Detector(1, 1), INT_MAX, INT_MAX, INT_MAX).Overflows);
  // Two textures of (2^31 - 1) x 2^29 floats come to just below 2^63 bytes.
  const tomoGpuFootprint fits = tomoGpuFootprint::FanBeam(g, INT_MAX, 1 << 29, 1);
  EXPECT_FALSE(fits.Overflows);
  EXPECT_EQ(fits.Bytes, 2u * 4u * static_cast<unsigned long long>(INT_MAX) * (1u << 29) + 7u * 4);
}
}  // namespace
