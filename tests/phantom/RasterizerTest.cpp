// The rasterised phantom: where each row order puts a pixel, and sub-sampling.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using tomoPhantom::Grid2D;
using tomoPhantom::Grid3D;
using tomoPhantom::Rasterizer;
using tomoPhantom::RowOrder;

namespace {

struct RowOrderCase {
  std::string name;
  RowOrder order;
  int expectedRow;
};

class RasterRowOrder : public testing::TestWithParam<RowOrderCase> {};

// On [-1, 2] x [-1, 1] with 3 x 4 pixels the centres lie at x = -0.5, 0.5,
// 1.5 and y = -0.75, -0.25, 0.25, 0.75.  A small disk at (0.5, 0.75) covers
// exactly the pixel of column 1 in the top row: row 3 counted from y min,
// row 0 counted from y max.  A ball at z = 0.75 of [-1, 1] in 4 slices lies in
// slice 3.
TEST_P(RasterRowOrder, DiskLandsInExpectedPixel) {
  const RowOrderCase& c = GetParam();
  Grid2D grid;
  grid.x0 = -1.0;
  grid.x1 = 2.0;
  grid.y0 = -1.0;
  grid.y1 = 1.0;
  grid.width = 3;
  grid.height = 4;
  grid.rowOrder = c.order;
  const std::vector<float> image = Rasterizer::Rasterize(tomoPhantom::PointDisk({0.5, 0.75}, 0.1, 1.5), grid);
  ASSERT_EQ(image.size(), 12u);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(image[j * 3 + i], (i == 1 && j == c.expectedRow) ? 1.5f : 0.0f) << "pixel " << i << "," << j;

  Grid3D volume;
  volume.plane = grid;
  volume.z0 = -1.0;
  volume.z1 = 1.0;
  volume.slices = 4;
  const std::vector<float> voxels =
      Rasterizer::Rasterize(tomoPhantom::PointBall({0.5, 0.75, 0.75}, 0.1, 2.0), volume);
  ASSERT_EQ(voxels.size(), 48u);
  for (std::size_t n = 0; n < voxels.size(); ++n) {
    const bool expected = n == static_cast<std::size_t>(3 * 12 + c.expectedRow * 3 + 1);
    EXPECT_EQ(voxels[n], expected ? 2.0f : 0.0f) << "voxel " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, RasterRowOrder,
                         testing::Values(RowOrderCase{"YMinFirst", RowOrder::YMinFirst, 3},
                                         RowOrderCase{"YMaxFirst", RowOrder::YMaxFirst, 0}),
                         [](const testing::TestParamInfo<RowOrderCase>& i) { return i.param.name; });

// One pixel [0, 1]^2 sampled 2 x 2 at 0.25 and 0.75: a disk of radius 0.8 about
// the origin holds three of the four points (0.75^2 + 0.75^2 > 0.64).  In a
// voxel [0, 1]^3 a ball of radius 0.85 holds the point with no coordinate 0.75
// and the three with one (0.5625 + 0.125 < 0.7225), not those with two.
TEST(RasterSubsampling, AveragesTheLatticeInsideThePixel) {
  Grid2D pixel;
  pixel.x0 = 0.0;
  pixel.x1 = 1.0;
  pixel.y0 = 0.0;
  pixel.y1 = 1.0;
  pixel.width = 1;
  pixel.height = 1;
  EXPECT_DOUBLE_EQ(Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.8, 2.0), pixel, 2)[0], 1.5);
  EXPECT_DOUBLE_EQ(Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.8, 2.0), pixel, 1)[0], 2.0);

  Grid3D voxel;
  voxel.plane = pixel;
  voxel.z0 = 0.0;
  voxel.z1 = 1.0;
  voxel.slices = 1;
  EXPECT_DOUBLE_EQ(Rasterizer::Rasterize(tomoPhantom::UniformBall(0.85, 4.0), voxel, 2)[0], 2.0);

  EXPECT_THROW(Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.8, 2.0), pixel, 0), std::invalid_argument);
  pixel.width = 0;
  EXPECT_THROW(Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.8, 2.0), pixel), std::invalid_argument);
}

// Finely sub-sampled, a uniform disk's pixels must add up to its area.
TEST(RasterSubsampling, DiskAreaConverges) {
  Grid2D grid;
  grid.x0 = -1.0;
  grid.x1 = 1.0;
  grid.y0 = -1.0;
  grid.y1 = 1.0;
  grid.width = 40;
  grid.height = 40;
  const std::vector<float> image = Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.7, 1.0), grid, 8);
  double sum = 0.0;
  for (float v : image) sum += v;
  const double pixelArea = (2.0 / 40) * (2.0 / 40);
  EXPECT_NEAR(sum * pixelArea, M_PI * 0.49, 2e-3);
}

}  // namespace
