// A phantom scanned by the program and reconstructed by each of the four
// filters matches the phantom itself, rasterised here on the output grid.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>

#include "MetaImageReader.h"
#include "ToolRun.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace tomorecon;

namespace {

// Scans of the head of radius 1 with the program's default geometry
// (R = 4, D = 8); the grid below is the field of view given on the command line.
constexpr double kHalf = 1.05;
constexpr int kSize = 64;

std::vector<float> FanTruth() {
  tomoPhantom::Grid2D grid{-kHalf, kHalf, -kHalf, kHalf, kSize, kSize, tomoPhantom::RowOrder::YMinFirst};
  return tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan2D(1.0), grid, 4);
}

tomoPhantom::Grid3D ConeGrid() {
  tomoPhantom::Grid3D grid;
  grid.plane = {-kHalf, kHalf, -kHalf, kHalf, kSize, kSize, tomoPhantom::RowOrder::YMinFirst};
  grid.z0 = -kHalf;
  grid.z1 = kHalf;
  grid.slices = kSize;
  return grid;
}

struct AccuracyCase {
  const char* name;
  bool cone;
  bool ball;  // a uniform disk/ball of radius 0.7 instead of the head
  std::string scanArgs;
  std::string scanFile;
  std::string reconArgs;
  double maxMae;
  double minPsnr;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.name; }

class Accuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(Accuracy, MatchesThePhantom) {
  const AccuracyCase& c = GetParam();
  TestFolder dir;
  const std::string fov = c.cone ? "--fov -1.05,1.05,-1.05,1.05,-1.05,1.05" : "--fov -1.05,1.05,-1.05,1.05";
  const std::string size = c.cone ? "--size 64,64,64" : "--size 64,64";
  const std::string shape = c.ball ? "--shape ball --radius 0.7 " : "";
  ToolResult r = RunTool(dir, std::string("phantom -q ") + shape +
                                  (c.cone ? "--beam cone --columns 64 --projections 160 "
                                          : "--beam fan --channels 128 --projections 240 ") +
                                  c.scanArgs + " -o " + c.scanFile);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, std::string(c.cone ? "fdk" : "fbp") + " " + c.scanFile + " --geometry scan.json -q " +
                       fov + " " + size + " " + c.reconArgs + " -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack rec = MetaImageReader::Read(dir / "rec.mha");
  ASSERT_EQ(rec.Nx(), kSize);
  ASSERT_EQ(rec.Ny(), kSize);
  const std::vector<float> values = rec.ToFloat();
  double mae, psnr;
  if (c.cone) {
    const tomoPhantom::Grid3D grid = ConeGrid();
    const auto truth = tomoPhantom::Rasterizer::Rasterize(
        c.ball ? tomoPhantom::UniformBall(0.7, 1.0) : tomoPhantom::SheppLogan3D(1.0), grid, 2);
    // Inside the cylinder the detector sees, away from the top and bottom slices FDK cannot reach;
    // for the ball, inside it away from its edge.
    const auto mask = c.ball ? tomoPhantom::Mask::Ball(grid, {0, 0, 0}, 0.6)
                             : tomoPhantom::Mask::Cylinder(grid, 1.0) & tomoPhantom::Mask::Slab(grid, 16, 48);
    mae = tomoPhantom::Metrics::MeanAbsoluteError(values, truth, mask);
    psnr = tomoPhantom::Metrics::Psnr(values, truth, mask, 2.0);
  } else {
    tomoPhantom::Grid2D grid{-kHalf, kHalf, -kHalf, kHalf, kSize, kSize, tomoPhantom::RowOrder::YMinFirst};
    const auto mask =
        c.ball ? tomoPhantom::Mask::Disk(grid, {0, 0}, 0.6) : tomoPhantom::Mask::Circle(grid, 1.0);
    const auto truth =
        c.ball ? tomoPhantom::Rasterizer::Rasterize(tomoPhantom::UniformDisk(0.7, 1.0), grid, 4) : FanTruth();
    mae = tomoPhantom::Metrics::MeanAbsoluteError(values, truth, mask);
    psnr = tomoPhantom::Metrics::Psnr(values, truth, mask, 2.0);
  }
  RecordProperty("mae", std::to_string(mae));
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_LT(mae, c.maxMae);
  EXPECT_GT(psnr, c.minPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, Accuracy,
    ::testing::Values(
        // The head: its thin skull of density 2 dominates the error at 64 voxels across.
        AccuracyCase{"fbp_fast", false, false, "", "scan.mha", "--filter fast", 0.05, 24},
        AccuracyCase{"fbp_ct", false, false, "", "scan.mha", "--filter ct", 0.05, 24},
        AccuracyCase{"fbp_fast_intensity_tiff", false, false, "--intensity 60000", "scan.tif",
                     "--filter fast --intensity --empty-level 60000", 0.05, 24},
        AccuracyCase{"fdk_fast", true, false, "", "scan.mha", "--filter fast", 0.08, 20},
        AccuracyCase{"fdk_ct", true, false, "", "scan.mha", "--filter ct", 0.08, 20},
        AccuracyCase{"fdk_fast_blocks", true, false, "", "scan.mha", "--filter fast --blocks 4", 0.08, 20},
        // Five blocks do not divide the slices: the last block is shorter, and every slice is written.
        AccuracyCase{"fdk_ct_uneven_blocks", true, false, "", "scan.mha", "--filter ct --blocks 5", 0.08, 20},
        AccuracyCase{"fdk_ct_intensity", true, false, "--intensity 60000", "scan.mha",
                     "--filter ct --intensity --empty-level 60000", 0.08, 20},
        // A uniform disk or ball: its level must come out right, which catches any scale error.
        AccuracyCase{"fbp_fast_disk", false, true, "", "scan.mha", "--filter fast", 0.01, 40},
        AccuracyCase{"fbp_ct_disk_nearest", false, true, "", "scan.mha",
                     "--filter ct --interpolation nearest", 0.02, 34},
        AccuracyCase{"fdk_fast_ball", true, true, "", "scan.mha", "--filter fast", 0.02, 36},
        AccuracyCase{"fdk_ct_ball_blocks", true, true, "", "scan.mha", "--filter ct --blocks 2", 0.02, 36}),
    [](const auto& info) { return std::string(info.param.name); });

struct PointCase {
  const char* name;
  bool cone;
  const char* filter;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }
class PointPosition : public ::testing::TestWithParam<PointCase> {};

// A small ball off the axis at (0.5, -0.3, 0.4) must come out at the voxel
// that holds that place: rows from y min, slices from z min, whichever filter.
TEST_P(PointPosition, BrightestVoxelIsWhereThePointIs) {
  const PointCase& c = GetParam();
  TestFolder dir;
  ToolResult r = RunTool(
      dir, std::string("phantom -q --shape point --point 0.5,-0.3,0.4 --point-radius 0.08 ") +
               (c.cone ? "--beam cone --columns 64 --projections 120 --fov -1,1,-1,1,-1,1"
                       : "--beam fan --channels 128 --projections 180 --slices 1 --fov -1,1,-1,1,0.4,0.4") +
               " -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, std::string(c.cone ? "fdk --size 40,40,40 --fov -1,1,-1,1,-1,1"
                                      : "fbp --size 40,40 --fov -1,1,-1,1") +
                       " scan.mha --geometry scan.json -q --filter " + c.filter + " -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack rec = MetaImageReader::Read(dir / "rec.mha");
  const std::vector<float> v = rec.ToFloat();
  const std::size_t best = std::max_element(v.begin(), v.end()) - v.begin();
  const int i = static_cast<int>(best % 40), j = static_cast<int>(best / 40 % 40),
            k = static_cast<int>(best / 1600);
  // Voxel of x = 0.5: (0.5 + 1) / 0.05 = 30; y = -0.3: 14; z = 0.4: 28.
  EXPECT_NEAR(i, 30, 1);
  EXPECT_NEAR(j, 14, 1);
  if (c.cone) {
    EXPECT_NEAR(k, 28, 1);
  }
  // The MetaImage origin places voxel 0 at the centre of the field of view's first voxel.
  EXPECT_NEAR(rec.origin[0], -1.0 + 0.025, 1e-9);
  EXPECT_NEAR(rec.origin[1], -1.0 + 0.025, 1e-9);
  EXPECT_NEAR(rec.spacing[0], 0.05, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Filters, PointPosition,
                         ::testing::Values(PointCase{"fbp_fast", false, "fast"},
                                           PointCase{"fbp_ct", false, "ct"},
                                           PointCase{"fdk_fast", true, "fast"},
                                           PointCase{"fdk_ct", true, "ct"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
