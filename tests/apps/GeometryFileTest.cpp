#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>
#include <ostream>
#include <string>
#include <utility>

#include "Error.h"
#include "NumberText.h"
#include "ReconstructionSetup.h"
#include "ScanGeometry.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

TEST(GeometryFile, SavedGeometryLoadsBack) {
  TestFolder dir;
  ScanGeometry g;
  g.beam = Beam::Cone;
  g.sourceToCenter = 500.5;
  g.sourceToDetector = 1000.25;
  g.detectorWidth = 300;
  g.detectorHeight = 200;
  g.startAngle = -10;
  g.endAngle = 350;
  g.columnOffset = 1.5;
  g.rowOffset = -0.5;
  g.Save(dir / "g.json");
  const ScanGeometry b = ScanGeometry::Load(dir / "g.json");
  EXPECT_EQ(b.beam, Beam::Cone);
  EXPECT_EQ(b.sourceToCenter, 500.5);
  EXPECT_EQ(b.sourceToDetector, 1000.25);
  EXPECT_EQ(b.detectorHeight, 200);
  EXPECT_EQ(b.startAngle, -10);
  EXPECT_EQ(b.columnOffset, 1.5);
  EXPECT_EQ(b.rowOffset, -0.5);
}

// The weighting and ramp keys load back; a file without them gets the
// program's defaults, and a saved geometry writes only what differs from them.
TEST(GeometryFile, ScanOptionKeysLoadBack) {
  ScanGeometry g;
  g.options.shortScan = false;
  g.options.allowShortRange = true;
  g.options.ramp = "hann";
  g.options.cutoff = 0.6;
  const ScanGeometry b = ScanGeometry::FromJson(g.ToJson(), "g.json");
  EXPECT_FALSE(b.options.shortScan);
  EXPECT_TRUE(b.options.offsetDetector);
  EXPECT_TRUE(b.options.allowShortRange);
  EXPECT_EQ(b.options.ramp, "hann");
  EXPECT_EQ(b.options.cutoff, 0.6);
  const std::string plain = ScanGeometry().ToJson();
  for (const char* key : {"short_scan", "offset_detector", "allow_short_range", "ramp", "cutoff"})
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
  const ScanGeometry defaults = ScanGeometry::FromJson(plain, "g.json");
  EXPECT_TRUE(defaults.options.IsDefault());
  EXPECT_EQ(defaults.options.ramp, "ram-lak");
}

// Per-projection lists, inline and from a file, load back as they were
// written; the distances' lists stand for their means where one value is
// needed.
TEST(GeometryFile, PerProjectionListsLoadBack) {
  TestFolder dir;
  {
    std::ofstream angles(dir / "angles.txt");
    angles << "# one angle per line\n0\n1.5\n\n3.25  # a comment\n";
  }
  std::ofstream json(dir / "g.json");
  json << R"({"beam": "cone", "source_to_center": [500, 510, 520], "source_to_detector": 800,
              "angles": "angles.txt", "source_offset_x": [1, 2, 3], "in_plane_angle": [0, 0.5, 1]})";
  json.close();
  const ScanGeometry g = ScanGeometry::Load(dir / "g.json");
  EXPECT_EQ(g.perProjection.angles, (std::vector<double>{0.0, 1.5, 3.25}));
  EXPECT_EQ(g.perProjection.sourceToCenter, (std::vector<double>{500, 510, 520}));
  EXPECT_EQ(g.sourceToCenter, 510.0);
  EXPECT_EQ(g.sourceToDetector, 800.0);
  const ScanGeometry back = ScanGeometry::FromJson(g.ToJson(), "back.json");
  EXPECT_EQ(back.perProjection.angles, g.perProjection.angles);
  EXPECT_EQ(back.perProjection.sourceOffsetX, g.perProjection.sourceOffsetX);
  EXPECT_EQ(back.perProjection.inPlaneAngle, g.perProjection.inPlaneAngle);
  EXPECT_EQ(back.perProjection.sourceToCenter, g.perProjection.sourceToCenter);
  // Matrices: nested or flat, twelve numbers each, rows first.
  const ScanGeometry m = ScanGeometry::FromJson(
      R"({"beam": "cone", "matrices": [[[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 5]], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]})",
      "m.json");
  ASSERT_EQ(m.perProjection.matrices.size(), 2u);
  EXPECT_EQ(m.perProjection.matrices[0][11], 5.0);
  EXPECT_EQ(m.perProjection.matrices[1][4], 5.0);
  EXPECT_EQ(ScanGeometry::FromJson(m.ToJson(), "m2.json").perProjection.matrices, m.perProjection.matrices);
}

struct BadJson {
  const char* text;
  const char* message;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadJson& c, std::ostream* os) { *os << c.text; }
class RejectedGeometry : public ::testing::TestWithParam<BadJson> {};

TEST_P(RejectedGeometry, NamesTheProblem) {
  try {
    ScanGeometry::FromJson(GetParam().text, "g.json").Validate();
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedGeometry,
    ::testing::Values(
        BadJson{"{", "not valid JSON"}, BadJson{"[1,2]", "JSON object"},
        BadJson{R"({"source_to_centre": 3})", "unknown geometry key"},
        BadJson{R"({"source_to_center": "3"})", "must be a number"},
        BadJson{R"({"beam": "cone", "angles": [0, 90], "source_offset_x": [1]})",
                "'source_offset_x' holds 1 values for 2 angles"},
        BadJson{R"({"beam": "cone", "source_offset_x": [1, 2]})", "need 'angles'"},
        BadJson{R"({"beam": "cone", "angles": [0], "matrices": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5]})",
                "leave out the per-projection"},
        BadJson{R"({"beam": "cone", "matrices": [1, 2, 3]})", "12 numbers (3 x 4) per projection, not 3"},
        BadJson{R"({"beam": "cone", "angles": [0, "x"]})", "not a finite number"},
        BadJson{R"({"beam": "cone", "angles": "missing-angles.txt"})", "cannot open"},
        BadJson{R"({"angles": [0, 90], "out_of_plane_angle": [1, 2]})", "is for cone-beam scans"},
        BadJson{R"({"beam": "parallel"})", "'beam' must be"},
        BadJson{R"({"channel_offset": 1.5})", "whole number"},
        BadJson{R"({"short_scan": "yes"})", "'short_scan' must be \"auto\" or \"off\""},
        BadJson{R"({"offset_detector": true})", "'offset_detector' must be \"auto\" or \"off\""},
        BadJson{R"({"ramp": 3})", "'ramp' must be the name of a ramp window"},
        BadJson{R"({"cutoff": "half"})", "'cutoff' must be a number"},
        BadJson{R"({"allow_short_range": "yes"})", "'allow_short_range' must be true or false"},
        BadJson{R"({"source_to_center": -3, "source_to_detector": 6, "detector_width": 1})",
                "must be a positive finite number, not -3"},
        BadJson{
            R"({"source_to_center": 3, "source_to_detector": 6, "detector_width": 1, "start_angle": 5, "end_angle": 5})",
            "angular range is empty"},
        BadJson{R"({"source_to_center": 1e400})",
                "g.json: the number 1e400 is out of range (beyond 1.8e308, the largest a double holds)"},
        BadJson{R"({"source_to_center": 3, "source_to_center": 4})",
                "g.json: the key 'source_to_center' appears more than once"},
        BadJson{R"({"channel_offset": 18446744073709551615})", "g.json: 'channel_offset' is out of range"},
        BadJson{R"({"channel_offset": -9223372036854775808})", "g.json: 'channel_offset' is out of range"}));

TEST(GeometryFile, FolderAndEndlessFileAreRefused) {
  TestFolder dir;
  for (const auto& [path, message] : {std::pair<std::string, std::string>{dir.Path(), "is a folder"},
                                      {"/dev/zero", "/dev/zero: too long for a geometry file"}}) {
    try {
      ScanGeometry::Load(path);
      ADD_FAILURE() << path << " was read";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

struct NumberCase {
  double value;
  int significant;
  const char* text;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }
class Numbers : public ::testing::TestWithParam<NumberCase> {};

// Messages write numbers as a user would, and a value the user gave reads back exactly.
TEST_P(Numbers, ShortestText) {
  const NumberCase& c = GetParam();
  const std::string text = NumberText(c.value, c.significant);
  EXPECT_EQ(text, c.text);
  if (c.significant == 17 && std::isfinite(c.value)) {
    EXPECT_EQ(std::stod(text), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, Numbers,
                         ::testing::Values(NumberCase{4.0, 17, "4"}, NumberCase{0.1, 17, "0.1"},
                                           NumberCase{-2.5, 17, "-2.5"}, NumberCase{50000.0, 17, "50000"},
                                           NumberCase{1e30, 17, "1e+30"}, NumberCase{1e-300, 17, "1e-300"},
                                           NumberCase{4.802769881555109, 17, "4.802769881555109"},
                                           NumberCase{1.0 / 3.0, 6, "0.333333"},
                                           NumberCase{2.6584559915698317e36, 3, "2.66e+36"},
                                           NumberCase{HUGE_VAL, 17, "inf"}));

// The default field of view is the circle every ray crosses: its edge ray
// passes the axis at R sin(half fan angle), here 4 * 3 / 5 with a 3-4-5 triangle.
TEST(DefaultFov, IsTheCircleTheDetectorSeesWhole) {
  ScanGeometry g;
  g.beam = Beam::Cone;
  g.sourceToCenter = 4;
  g.sourceToDetector = 4;
  g.detectorWidth = 6;
  g.detectorHeight = 2;
  const auto fov = ReconstructionSetup::DefaultFov(g);
  EXPECT_DOUBLE_EQ(fov[1], 4.0 * 3.0 / 5.0);
  EXPECT_DOUBLE_EQ(fov[0], -fov[1]);
  EXPECT_DOUBLE_EQ(fov[5], 1.0);  // half height scaled to the axis by R / D = 1
}

// Graphics memory against the layout: (S+1) W H floats plus seven rows for
// the fan beam; the cone-beam filters' block layouts with bs = Z / blocks.
TEST(GpuMemory, FollowsEachFiltersLayout) {
  ReconstructionSetup s;
  s.engine = tomoGpuEngineKind::PerSlice;
  s.geometry.beam = Beam::Fan;
  s.detectorColumns = 100;
  s.projections = 10;
  s.dataSlices = 3;
  s.width = 20;
  s.height = 10;
  EXPECT_EQ(s.GpuBytes(), 4u * 20 * 10 * 4 + 7u * 100 * 4);
  s.filter = FilterKind::CT;
  EXPECT_EQ(s.GpuBytes(), 4u * 20 * 10 * 4 + 7u * 100 * 4);
  // The layered engine: one layer per slice, two copies of seven rows per slice.
  s.engine = tomoGpuEngineKind::Layered;
  EXPECT_EQ(s.GpuBytes(), 3u * 20 * 10 * 4 + 2u * 7 * 3 * 100 * 4);
  s.engine = tomoGpuEngineKind::PerSlice;
  s.geometry.beam = Beam::Cone;
  s.detectorRows = 30;
  s.slices = 12;
  s.blocks = 3;  // bs = 4
  s.filter = FilterKind::Fast;
  EXPECT_EQ(s.GpuBytes(), 20u * 10 * 5 * 4 + 8u * 100 * 30 * 4);
  s.filter = FilterKind::CT;
  EXPECT_EQ(s.GpuBytes(), 4u * 20 * 10 * 4 + 20u * 10 * 4 + 8u * 100 * 30 * 4);
  // The layered engine, either filter: a block's layers, two copies of the
  // eight images.
  s.engine = tomoGpuEngineKind::Layered;
  EXPECT_EQ(s.GpuBytes(), 20u * 10 * 4 * 4 + 2u * 8 * 100 * 30 * 4);
  s.filter = FilterKind::Fast;
  EXPECT_EQ(s.GpuBytes(), 20u * 10 * 4 * 4 + 2u * 8 * 100 * 30 * 4);
}

// The library's geometry, converted from the scan, sees the same circle as
// the default field of view (3-4-5 triangle as above), and the block split is
// the one the filters make.
TEST(LibraryGeometry, AgreesWithTheApplicationsScan) {
  ReconstructionSetup s;
  s.geometry.beam = Beam::Cone;
  s.geometry.sourceToCenter = 4;
  s.geometry.sourceToDetector = 4;
  s.geometry.detectorWidth = 6;
  s.geometry.detectorHeight = 2;
  s.detectorColumns = 60;
  s.detectorRows = 20;
  s.projections = 90;
  EXPECT_NEAR(s.ConeGeometry().Fan().RadiusSeenWhole(), ReconstructionSetup::DefaultFov(s.geometry)[1], 1e-6);
  EXPECT_FLOAT_EQ(s.ConeGeometry().AxisColumnPitch(), 0.1f);
  s.geometry.beam = Beam::Fan;
  s.dataSlices = 1;
  EXPECT_NEAR(s.FanGeometry().Fan().RadiusSeenWhole(), ReconstructionSetup::DefaultFov(s.geometry)[1], 1e-6);

  s.geometry.beam = Beam::Cone;
  s.slices = 10;
  for (const auto& [blocks, size] : {std::pair{1, 10}, {3, 4}, {4, 3}, {10, 1}, {25, 1}, {0, 0}}) {
    s.blocks = blocks;
    EXPECT_EQ(s.BlockSize(), size) << blocks << " blocks";
  }
}

// Each filter is held to the limits of the textures it makes: the fast
// cone-beam filter's per-slice 3-D accumulator bounds the output width at
// 2048, the backprojector's rectangles and the layered engine's 2-D arrays
// at 16384.
TEST(GraphicsLimits, FollowEachFiltersTextures) {
  ReconstructionSetup s;
  s.geometry.beam = Beam::Cone;
  s.geometry.sourceToCenter = 50;
  s.geometry.sourceToDetector = 100;
  s.geometry.detectorWidth = 20;
  s.geometry.detectorHeight = 20;
  s.detectorColumns = 16;
  s.detectorRows = 16;
  s.projections = 8;
  s.width = 4096;
  s.height = 4;
  s.slices = 4;
  s.fov = {-1, 1, -1, 1, -1, 1};
  s.filter = FilterKind::Fast;
  EXPECT_NO_THROW(s.Validate());
  s.engine = tomoGpuEngineKind::PerSlice;
  try {
    s.Validate();
    ADD_FAILURE() << "a 4096-wide 3-D texture was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the output width (4096) exceeds the graphics limit of 2048");
  }
  s.filter = FilterKind::CT;
  EXPECT_NO_THROW(s.Validate());
  s.width = 16385;
  EXPECT_THROW(s.Validate(), Error);
  s.engine = tomoGpuEngineKind::Layered;
  for (FilterKind filter : {FilterKind::Fast, FilterKind::CT}) {
    s.filter = filter;
    EXPECT_THROW(s.Validate(), Error);
  }
}

}  // namespace
