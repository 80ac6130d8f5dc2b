// The program's weighting and ramp options: RTK's FDK test geometry with the
// default ramp, a short scan and a shifted detector as the program reports
// and reconstructs them, and the options of a geometry file.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include "MetaImageReader.h"
#include "ToolRun.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace tomorecon;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A filter and an engine.
class RtkFdkGeometry : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

// RTK's FDK test geometry (SID 600, SDD 1200, 180 projections over the full
// circle, 128^2 pixels of 4, 128^3 voxels of 2, the density-2 Shepp-Logan
// head scaled by 116) with the program's default ramp, measured as RTK's own
// check measures it: the reconstruction set to 0 outside the voxels the
// detector sees from every angle, the truth at the voxel centres, error per
// voxel and PSNR (peak 2) over the whole volume.  RTK's bars: 0.03 and 26 dB,
// for the processor engine as for the GPU's.
TEST_P(RtkFdkGeometry, DefaultRampPassesRtksBars) {
  TestFolder dir;
  ToolResult r = RunTool(dir,
                         "phantom -q --beam cone --shape shepp-logan-3d --radius 116 --source-to-center 600 "
                         "--source-to-detector 1200 --detector-width 512 --detector-height 512 --columns 128 "
                         "--rows 128 --projections 180 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(
      dir,
      std::string("fdk scan.mha --geometry scan.json -q --size 128,128,128 --fov -128,128,-128,128,-128,128 "
                  "--filter ") +
          std::get<0>(GetParam()) + " --engine " + std::get<1>(GetParam()) + " -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<float> values = MetaImageReader::Read(dir / "rec.mha").ToFloat();

  tomoPhantom::Grid3D grid;
  grid.plane = {-128, 128, -128, 128, 128, 128, tomoPhantom::RowOrder::YMinFirst};
  grid.z0 = -128;
  grid.z1 = 128;
  grid.slices = 128;
  tomoPhantom::ConeBeamGeometry scan;
  scan.projections = 180;
  scan.columns = scan.rows = 128;
  scan.sourceToCenter = 600;
  scan.sourceToDetector = 1200;
  scan.detectorWidth = scan.detectorHeight = 512;
  const tomoPhantom::Mask seen = tomoPhantom::Mask::ConeBeamFieldOfView(grid, scan);
  const std::vector<float> truth =
      tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan3D(116), grid, 1);
  ASSERT_EQ(values.size(), truth.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!seen[i]) values[i] = 0.0f;
  const tomoPhantom::Mask all = tomoPhantom::Mask::All(truth.size());
  const double mae = tomoPhantom::Metrics::MeanAbsoluteError(values, truth, all);
  const double psnr = tomoPhantom::Metrics::Psnr(values, truth, all, 2.0);
  RecordProperty("mae", std::to_string(mae));
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_LT(mae, 0.03);
  EXPECT_GT(psnr, 26.0);
}

INSTANTIATE_TEST_SUITE_P(FiltersAndEngines, RtkFdkGeometry,
                         ::testing::Combine(::testing::Values("fast", "ct"),
                                            ::testing::Values("layered", "native")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

// Mean absolute error of a fan-beam reconstruction of the head of radius 1
// (default geometry: R 4, D 8) inside the unit circle.
double FanHeadError(const TestFolder& dir) {
  const std::vector<float> values = MetaImageReader::Read(dir / "rec.mha").ToFloat();
  tomoPhantom::Grid2D grid{-1.05, 1.05, -1.05, 1.05, 64, 64, tomoPhantom::RowOrder::YMinFirst};
  const auto truth = tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan2D(1.0), grid, 4);
  return tomoPhantom::Metrics::MeanAbsoluteError(values, truth, tomoPhantom::Mask::Circle(grid, 1.0));
}

// A short scan the program weights by itself and says so; off, the same data
// come out far worse and nothing is said.
TEST(ScanOptions, ShortScanIsWeightedAndSaidSo) {
  TestFolder dir;
  const std::string recon = " --size 64,64 --fov -1.05,1.05,-1.05,1.05 -o rec.mha";
  ToolResult r = RunTool(dir, "phantom -q --beam fan --channels 128 --projections 360 -o full.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp full.mha -q --geometry full.json" + recon);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const double fullError = FanHeadError(dir);

  // The default detector's fan angle is 2 atan(2.4 / 8) = 33.4 degrees.
  r = RunTool(
      dir,
      "phantom -q --beam fan --channels 128 --projections 230 --start-angle 40 --end-angle -190 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp scan.mha --geometry scan.json" + recon);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "short-scan weights: applied (Parker): a range of 230 degrees, at least 213.42 degrees needed"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("offset-detector"), std::string::npos) << r.out;
  EXPECT_LT(FanHeadError(dir), 1.5 * fullError);

  r = RunTool(dir, "fbp scan.mha --geometry scan.json --short-scan off" + recon);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("short-scan"), std::string::npos) << r.out;
  EXPECT_GT(FanHeadError(dir), 3.0 * fullError);
}

// The half width of the default field of view in an info report.
double FovHalfWidth(const std::string& info) {
  const std::size_t at = info.find("field of view: x ");
  if (at == std::string::npos) return NAN;
  return -std::stod(info.substr(at + 17));
}

// info says the fan angle, the range a short scan needs and what each
// weighting does; with a shifted detector the default field of view reaches
// as far as the farther edge sees, without the weights only what every
// projection sees whole.
TEST(ScanOptions, InfoReportsTheWeightsAndTheFieldOfView) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir, "phantom -q --beam cone --columns 64 --projections 90 --column-offset 20 -o cone.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "info cone.mha --beam cone --geometry cone.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The default cone detector: R 4, D 8, 64 columns of 4.802769881555109 / 64.
  const double pitch = 4.802769881555109 / 64;
  const double first = std::atan(52 * pitch / 8), last = std::atan(12 * pitch / 8);
  const std::string angle = "fan angle: ";
  ASSERT_NE(r.out.find(angle), std::string::npos) << r.out;
  EXPECT_NEAR(std::stod(r.out.substr(r.out.find(angle) + angle.size())), (first + last) * 180 / kPi, 1e-3);
  EXPECT_NE(r.out.find("a short scan needs at least"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("short-scan weights: not needed (the 360 degrees cover a full turn)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("offset-detector weights: applied"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ramp: ram-lak, cut-off 1 of Nyquist"), std::string::npos) << r.out;
  EXPECT_NEAR(FovHalfWidth(r.out), 4 * std::sin(first), 1e-4);

  r = RunTool(
      dir, "info cone.mha --beam cone --geometry cone.json --offset-detector off --ramp hann --cutoff 0.5");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("offset-detector weights: off (the detector is shifted)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ramp: hann, cut-off 0.5 of Nyquist"), std::string::npos) << r.out;
  const double halfWidth = 0.5 * 4.802769881555109;
  EXPECT_NEAR(FovHalfWidth(r.out), 4 * halfWidth / std::hypot(8.0, halfWidth), 1e-4);
}

// A short scan on a shifted detector: the circle every projection sees whole
// is covered completely, the rest is not, whatever the weights; info and the
// summary say which radius and what to do, and the run goes on.
TEST(ScanOptions, ShortScanOnAShiftedDetectorSaysWhatTheDataCover) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir,
              "phantom -q --beam cone --columns 64 --projections 90 --column-offset 20 --end-angle 250 "
              "-o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // R 4, D 8, 64 columns of 4.802769881555109 / 64, the central ray 52
  // columns from one edge and 12 from the other: a ray at fan angle g passes
  // the axis at R sin g, so every projection sees the circle of radius
  // 4 sin(atan(12 p / 8)) on both sides, and some reach 4 sin(atan(52 p / 8)).
  const double pitch = 4.802769881555109 / 64;
  const double whole = 4 * std::sin(std::atan(12 * pitch / 8)),
               farther = 4 * std::sin(std::atan(52 * pitch / 8));
  ASSERT_NEAR(whole, 0.447434, 1e-6) << "by hand: 4 * 0.112565 / sqrt(1 + 0.112565^2)";
  const std::string covered = "the data cover radius ";
  for (const std::string& command : {std::string("info scan.mha --beam cone --geometry scan.json"),
                                     std::string("fdk scan.mha --geometry scan.json -o rec.mha")}) {
    r = RunTool(dir, command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::size_t at = r.out.find(covered);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at + covered.size())), whole, 1e-5) << r.out;
    const std::string beyond = "beyond it, to radius ";
    ASSERT_NE(r.out.find(beyond, at), std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(r.out.find(beyond, at) + beyond.size())), farther, 1e-4) << r.out;
    EXPECT_NE(r.out.find("they are incomplete"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scan a full turn, or reconstruct with --fov within radius 0.447434"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("degrees needed"), std::string::npos)
        << "no claim that the range suffices: " << r.out;
  }
  EXPECT_NE(r.out.find("wrote rec.mha"), std::string::npos) << r.out;

  // A centred detector over the same range: nothing is incomplete.
  r = RunTool(dir, "phantom -q --beam cone --columns 64 --projections 90 --end-angle 250 -o centred.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk centred.mha --geometry centred.json -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("incomplete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("short-scan weights: applied (Parker): a range of 250 degrees, at least"),
            std::string::npos)
      << r.out;
}

// The geometry file's options hold unless a flag overrides them.
TEST(ScanOptions, GeometryFileOptionsAndFlags) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir, "phantom -q --beam fan --channels 64 --projections 230 --end-angle 230 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(std::system(("cd '" + dir.Path() +
                         "' && sed 's/\"beam\"/\"short_scan\": \"off\", \"ramp\": \"shepp-logan\", "
                         "\"cutoff\": 0.8, \"beam\"/' "
                         "scan.json > options.json")
                            .c_str()),
            0);
  r = RunTool(dir, "info scan.mha --beam fan --geometry options.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("short-scan weights: off (a range of 230 degrees, below a full turn)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ramp: shepp-logan, cut-off 0.8 of Nyquist"), std::string::npos) << r.out;
  r = RunTool(dir, "info scan.mha --beam fan --geometry options.json --short-scan auto --ramp cosine");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("short-scan weights: applied"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ramp: cosine, cut-off 0.8 of Nyquist"), std::string::npos) << r.out;
}

}  // namespace
