// Flat- and dark-field correction against hand-computed line integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Error.h"
#include "FlatDarkCorrection.h"
#include "StackFiles.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

std::vector<float> Convert(const FlatDarkCorrection& c, const std::vector<std::uint16_t>& counts, int rows) {
  std::vector<float> p(counts.size());
  c.ToLineIntegrals(reinterpret_cast<const unsigned char*>(counts.data()), ElementType::UInt16, {0, rows},
                    p.data());
  return p;
}

TEST(FlatDarkCorrection, GivesMinusLogOfTheDarkCorrectedRatioPerPixel) {
  // Two rows of three pixels, each with its own gain and offset.
  const FlatDarkCorrection c({1100, 2100, 600, 5100, 1000, 300}, {100, 100, 100, 100, 0, 50}, 3, 2, false);
  EXPECT_EQ(c.DeadPixels(), 0u);
  // The gains (flat minus dark) are 1000, 2000, 500, 5000, 1000 and 250. The first count gives
  // (600 - 100) / 1000 = 1/2, hence log 2; the fifth gives 10 / 1000, hence log 100.
  const std::vector<float> p = Convert(c, {600, 100 + 2000 / 4, 350, 100 + 5000, 10, 50}, 2);
  EXPECT_NEAR(p[0], std::log(1000.0 / 500.0), 1e-6);
  EXPECT_NEAR(p[1], std::log(4.0), 1e-6);
  EXPECT_NEAR(p[2], std::log(2.0), 1e-6);
  EXPECT_NEAR(p[3], 0.0, 1e-6);
  EXPECT_NEAR(p[4], std::log(100.0), 1e-5);
  // At the dark level: floored at 1e-6 of the gain.
  EXPECT_NEAR(p[5], std::log(1e6), 1e-4);
}

// Both rows are divided by the same two flat values: row 1 gives 250 / 1000 and 2000 / 2000. With
// no dark values nothing is subtracted.
TEST(FlatDarkCorrection, OneRowFieldServesEveryRow) {
  const FlatDarkCorrection c({1000, 2000}, {}, 2, 1, false);
  const std::vector<float> p = Convert(c, {500, 500, 250, 2000}, 2);
  EXPECT_NEAR(p[0], std::log(2.0), 1e-6);
  EXPECT_NEAR(p[1], std::log(4.0), 1e-6);
  EXPECT_NEAR(p[2], std::log(4.0), 1e-6);
  EXPECT_NEAR(p[3], 0.0, 1e-6);
}

TEST(FlatDarkCorrection, FillsDeadPixelsFromTheirRowAndReportsThem) {
  // Row 0: pixels 1 and 2 dead (flat not above dark), row 1: pixel 0 dead.
  const FlatDarkCorrection c({1000, 50, 80, 1000, 10, 1000, 1000, 1000}, {0, 50, 90, 0, 20, 0, 0, 0}, 4, 2,
                             false);
  EXPECT_EQ(c.DeadPixels(), 3u);
  EXPECT_NE(c.DeadPixelReport().find("3 dead pixels"), std::string::npos) << c.DeadPixelReport();
  EXPECT_NE(c.DeadPixelReport().find("column 1, row 0"), std::string::npos) << c.DeadPixelReport();
  const std::vector<float> p = Convert(c, {500, 7, 7, 125, 7, 250, 1000, 1000}, 2);
  const double left = std::log(2.0), right = std::log(8.0);
  // Linear between column 0 and column 3.
  EXPECT_NEAR(p[1], left + (right - left) / 3.0, 1e-6);
  EXPECT_NEAR(p[2], left + 2.0 * (right - left) / 3.0, 1e-6);
  // No live pixel on the left: the nearest on the right.
  EXPECT_NEAR(p[4], std::log(4.0), 1e-6);
}

// A field that is not a number (NaN) where no pixel of a row is usable is
// named as such, not as a flat field below the dark field; NaN pixels among
// usable ones are dead pixels, reported as NaN.
TEST(FlatDarkCorrection, NotANumberIsNamedSo) {
  try {
    FlatDarkCorrection({std::nan(""), std::nan("")}, {}, 2, 1, false);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "flat field: row 0 has no usable pixel, nothing to fill it from: 2 pixels are "
                  "not a number (NaN) in the flat or dark field"),
              std::string::npos)
        << e.what();
  }
  try {
    FlatDarkCorrection({std::nan(""), 1000, 500}, {0, 0, 600}, 3, 1, true);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "2 dead pixels (1 not a number (NaN) in the flat or dark field, 1 flat field "
                  "not above the dark field), first at column 0, row 0 (--strict)"),
              std::string::npos)
        << e.what();
  }
  const FlatDarkCorrection c({1000, 1000}, {std::nan(""), 0}, 2, 1, false);
  EXPECT_EQ(c.DeadPixels(), 1u);
  EXPECT_NE(c.DeadPixelReport().find("1 dead pixel (1 not a number (NaN) in the flat or dark field)"),
            std::string::npos)
      << c.DeadPixelReport();
}

// Strict mode throws although live pixel 0 could fill pixel 1. Without it, a row with no live
// pixel still has nothing to fill from.
TEST(FlatDarkCorrection, StrictRefusesDeadPixelsAndAFullyDeadRowIsRefused) {
  EXPECT_THROW(FlatDarkCorrection({1000, 50}, {0, 50}, 2, 1, true), Error);
  try {
    FlatDarkCorrection({10, 10}, {20, 20}, 2, 1, false);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("row 0"), std::string::npos) << e.what();
  }
}

// Values go in frame by frame, so pixel 0 gets 900, 1000 and 1100 (mean 1000) and pixel 1 has mean
// 2000.
TEST(FlatDarkCorrection, AveragesTheFramesOfAFieldFile) {
  TestFolder dir;
  SampleStack flat(ElementType::UInt16, 2, 1, 3);
  const double values[] = {900, 1900, 1000, 2000, 1100, 2100};
  for (int i = 0; i < 6; ++i) flat.SetValue(i, values[i]);
  StackFiles::Write(dir / "flat.tif", flat);
  const FlatDarkCorrection c = FlatDarkCorrection::Load(dir / "flat.tif", "", 2, 5, false);
  const std::vector<float> p = Convert(c, {500, 500}, 1);
  EXPECT_NEAR(p[0], std::log(2.0), 1e-6);
  EXPECT_NEAR(p[1], std::log(4.0), 1e-6);
  EXPECT_THROW(FlatDarkCorrection::Load(dir / "flat.tif", "", 3, 5, false), Error);
}

}  // namespace
