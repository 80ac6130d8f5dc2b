// The checks between reading the samples and filtering them: samples the
// filters cannot use, and the conversion of counts to line integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "Error.h"
#include "IntensityConversion.h"
#include "SampleCheck.h"

using namespace tomorecon;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SampleStack Row(ElementType type, const std::vector<double>& values) {
  SampleStack s(type, static_cast<long long>(values.size()), 1, 1);
  for (std::size_t i = 0; i < values.size(); ++i) s.SetValue(i, values[i]);
  return s;
}

std::vector<double> Values(const SampleStack& s) {
  std::vector<double> v(s.Count());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = s.Value(i);
  return v;
}

struct RepairCase {
  const char* name;
  std::vector<double> row;
  double limit;
  std::size_t unusable;
  std::vector<double> repaired;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }
class RowRepair : public ::testing::TestWithParam<RepairCase> {};

// Values worked by hand: linear between the nearest usable neighbours, the
// nearest one beyond a row's end, 0 in a row without any.
TEST_P(RowRepair, InterpolatesFromUsableNeighbours) {
  const RepairCase& c = GetParam();
  for (ElementType type : {ElementType::Float32, ElementType::Float64}) {
    SampleStack s = Row(type, c.row);
    const UnusableSamples found = SampleCheck::Find(s, c.limit);
    EXPECT_EQ(found.count, c.unusable);
    SampleCheck::Repair(s, c.limit);
    EXPECT_EQ(Values(s), c.repaired);
    EXPECT_EQ(SampleCheck::Find(s, c.limit).count, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowRepair,
    ::testing::Values(RepairCase{"gap_of_two", {1, kNaN, kNaN, 4}, kInf, 2, {1, 2, 3, 4}},
                      RepairCase{"both_ends", {kInf, 2, -kInf}, kInf, 2, {2, 2, 2}},
                      RepairCase{"none_usable", {kNaN, kNaN}, kInf, 2, {0, 0}},
                      RepairCase{"too_large", {2, 1e30, 4}, 1e20, 1, {2, 3, 4}},
                      RepairCase{"clean", {5, -5, 0.5}, 1e20, 0, {5, -5, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleCheck, RowsAreRepairedApart) {
  // Two rows of three: the gap at the end of row 0 is not bridged from row 1.
  SampleStack s(ElementType::Float32, 3, 2, 1);
  const std::vector<double> v = {1, 2, kNaN, 7, 8, 9};
  for (std::size_t i = 0; i < v.size(); ++i) s.SetValue(i, v[i]);
  SampleCheck::Repair(s, kInf);
  EXPECT_EQ(Values(s), (std::vector<double>{1, 2, 2, 7, 8, 9}));
}

TEST(SampleCheck, FindsTheFirstAndNamesItsPlace) {
  ReconstructionSetup fan;
  fan.geometry.beam = Beam::Fan;
  fan.detectorColumns = 4;
  fan.projections = 3;
  fan.dataSlices = 2;
  SampleStack s(ElementType::Float32, 4, 3, 2);
  s.SetValue(4 * 3 + 4 * 2 + 1, kNaN);  // slice 1, projection 2, channel 1
  s.SetValue(4 * 3 + 4 * 2 + 3, kInf);
  const UnusableSamples found = SampleCheck::Find(s, kInf);
  EXPECT_EQ(found.count, 2u);
  EXPECT_EQ(SampleCheck::Position(fan, found.first), "slice 1, projection 2, channel 1");

  ReconstructionSetup cone = fan;
  cone.geometry.beam = Beam::Cone;
  cone.detectorRows = 3;
  cone.projections = 2;
  EXPECT_EQ(SampleCheck::Position(cone, found.first), "projection 1, row 2, column 1");
}

// A stack large enough to be checked in several ranges at once: the count
// is the whole stack's and the first is the lowest index, wherever the
// ranges fall.
TEST(SampleCheck, LargeStacksCountEveryRangeAndFindTheFirst) {
  const long long n = 5ll << 22;  // five ranges of the smallest size the check splits into
  SampleStack s(ElementType::Float32, 1024, n / 1024, 1);
  ASSERT_EQ(SampleCheck::Find(s, kInf).count, 0u);  // made zero
  const std::size_t last = static_cast<std::size_t>(n) - 1;
  const std::size_t places[] = {last, (3u << 22) + 7, (3u << 22) + 8, (1u << 22) + 1};
  for (std::size_t place : places) s.SetValue(place, place == last ? kInf : kNaN);
  const UnusableSamples found = SampleCheck::Find(s, kInf);
  EXPECT_EQ(found.count, 4u);
  EXPECT_EQ(found.first, (1u << 22) + 1);
  EXPECT_TRUE(std::isnan(found.firstValue));

  SampleStack onlyLast(ElementType::Float32, 1024, n / 1024, 1);
  onlyLast.SetValue(last, 2.0e30);
  const UnusableSamples beyond = SampleCheck::Find(onlyLast, 1.0e30);
  EXPECT_EQ(beyond.count, 1u);
  EXPECT_EQ(beyond.first, last);
  EXPECT_EQ(beyond.firstValue, static_cast<double>(2.0e30f));
}

TEST(SampleCheck, IntegerSamplesAreAlwaysUsable) {
  const SampleStack s = Row(ElementType::UInt32, {0, 4294967295.0});
  EXPECT_EQ(SampleCheck::Find(s, 1.0).count, 0u);
}

// The FFT's zero-frequency bin sums the padded row: 64 channels pad to 128
// (fan beam), 64 columns to 128 as well (2 * 64 - 1 rounded up).
TEST(SampleCheck, LimitIsTheFloatRangeOverTheFftLength) {
  ReconstructionSetup s;
  s.detectorColumns = 64;
  EXPECT_DOUBLE_EQ(SampleCheck::LineIntegralLimit(s), std::numeric_limits<float>::max() / 128.0);
  s.geometry.beam = Beam::Cone;
  s.detectorColumns = 65;
  EXPECT_DOUBLE_EQ(SampleCheck::LineIntegralLimit(s), std::numeric_limits<float>::max() / 256.0);
}

// p = ln(I0 / I) by hand; counts below 1e-6 I0 (and zero) give ln(1e6), and a
// count far above I0 stays finite, though I0 / I underflows.
TEST(IntensityConversion, LineIntegralsOfCounts) {
  const SampleStack counts = Row(ElementType::Float64, {100, 50, 0, 1e-5, 1e308});
  const SampleStack p = IntensityConversion::ToLineIntegrals(counts, 100.0);
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(0)), 0.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(1)), static_cast<float>(std::log(2.0)));
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(2)), static_cast<float>(std::log(1e6)));
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(3)), static_cast<float>(std::log(1e6)));
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(4)), static_cast<float>(std::log(100.0) - std::log(1e308)));
}

TEST(IntensityConversion, TinyLevelKeepsAFiniteFloor) {
  const SampleStack counts = Row(ElementType::Float64, {1e-300, 0});
  const SampleStack p = IntensityConversion::ToLineIntegrals(counts, 1e-300);
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(0)), 0.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(1)), static_cast<float>(std::log(1e6)));
}

struct LevelCase {
  const char* name;
  std::vector<double> data;
  double level;
  const char* message;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
class RefusedConversion : public ::testing::TestWithParam<LevelCase> {};

TEST_P(RefusedConversion, NamesTheProblem) {
  const LevelCase& c = GetParam();
  try {
    IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, c.data), c.level);
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, RefusedConversion,
    ::testing::Values(LevelCase{"infinite", {1, 2}, kInf, "must be a finite number, not inf"},
                      LevelCase{"nan", {1, 2}, kNaN, "must be a finite number, not nan"},
                      LevelCase{"zero", {1, 2}, 0.0, "must be positive, not 0"},
                      LevelCase{"floor_underflows", {1e-320}, 1e-320, "its floor of 1e-6 I0 underflows"},
                      // Line integrals of a head (0 to 4) against 16-bit counts of 50000.
                      LevelCase{"line_integrals",
                                {0.0, 1.5, 3.9},
                                50000,
                                "brightest sample, 3.9, keeps less than a thousandth"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts far above the stated level: a level of 1 for raw counts, three of
// four samples 5000 times as bright (the bound at I0 = 1 is 1 + 5 / sqrt(1) = 6).
TEST(IntensityConversion, CountsFarAboveTheLevelAreRefusedWithTheFigures) {
  try {
    IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, {5000, 4000, 6000, 1}), 1.0);
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "the empty-scan level 1 is far below the data: 75% of the samples are more "
                  "than 6 times as bright as it (median 5000 times)"),
              std::string::npos)
        << e.what();
  }
  // An empty-scan file of ones for the same counts.
  EXPECT_THROW(IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, {5000, 4000, 6000, 1}),
                                                    Row(ElementType::Float32, {1, 1, 1, 1}), 4, 1),
               Error);
}

// What a correct level gives: unattenuated rays scatter about I0 = 10000 by
// Poisson noise (here +-3 standard deviations, 300 counts, on every sample of
// an air scan), and a normalised scan (I0 = 1) may exceed 1 by noise too;
// a few samples far above the level (a hot pixel) are no reason to refuse.
TEST(IntensityConversion, NoiseAboveTheLevelIsAccepted) {
  std::vector<double> air;
  for (int i = 0; i < 100; ++i) air.push_back(10000 + (i % 2 ? 300 : -300));
  EXPECT_NO_THROW(IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, air), 10000));
  std::vector<double> allAbove(100,
                               10300);  // every sample 3 deviations above: a dim empty scan, not a wrong one
  EXPECT_NO_THROW(IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, allAbove), 10000));
  EXPECT_NO_THROW(
      IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, {1.05, 0.97, 1.2, 0.4}), 1.0));
  EXPECT_NO_THROW(
      IntensityConversion::ToLineIntegrals(Row(ElementType::Float32, {9e4, 9e4, 900, 800, 950}), 1000));
}

TEST(IntensityConversion, EmptyScanFileMustHoldCountsToo) {
  const SampleStack data = Row(ElementType::Float32, {2, 3, 1});
  EXPECT_THROW(IntensityConversion::ToLineIntegrals(data, Row(ElementType::Float32, {1, kInf, 1}), 3, 1),
               Error);
  EXPECT_THROW(IntensityConversion::ToLineIntegrals(data, Row(ElementType::Float32, {1e4, 1e4, 1e4}), 3, 1),
               Error);
  const SampleStack p =
      IntensityConversion::ToLineIntegrals(data, Row(ElementType::Float32, {4, 3, 1}), 3, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(0)), static_cast<float>(std::log(2.0)));
  EXPECT_FLOAT_EQ(static_cast<float>(p.Value(1)), 0.0f);
}

}  // namespace
