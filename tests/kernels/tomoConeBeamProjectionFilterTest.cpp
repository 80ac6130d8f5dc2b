#include "tomoConeBeamProjectionFilter.h"

#include "tomoKernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <cmath>
#include <ostream>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
namespace ref = tomoKernelReference;
using Filter = tomoConeBeamProjectionFilter;
using Geometry = tomoConeBeamGeometry;

Geometry MakeGeometry(int columns, int rows, int projections, float colOffset = 0.0f,
                      float rowOffset = 0.0f) {
  Geometry g;
  g.Columns = columns;
  g.Rows = rows;
  g.Projections = projections;
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 900.0f;
  g.DetectorWidth = 3.0f * columns;
  g.DetectorHeight = 2.5f * rows;
  g.ColumnOffset = colOffset;
  g.RowOffset = rowOffset;
  return g;
}

// Cosine weight of element (row, column) in double, the central ray at column
// position NU/2 + column offset and row position NV/2 + row offset.
double ReferenceWeight(const Geometry& g, int row, int column) {
  const double m = double(g.SourceToCenter) / g.SourceToDetector;
  const double du = double(g.DetectorWidth) / g.Columns * m;
  const double dv = double(g.DetectorHeight) / g.Rows * m;
  const double u = (column + 0.5 - 0.5 * g.Columns - g.ColumnOffset) * du;
  const double v = (row + 0.5 - 0.5 * g.Rows - g.RowOffset) * dv;
  const double r = g.SourceToCenter;
  return r / std::sqrt(u * u + v * v + r * r);
}

// The filtered projection in double: each weighted row convolved linearly
// (no wrap-around) with the kernel equivalent to the windowed ramp of the
// padded length, times (pi / P) R^2 / du.
std::vector<double> ReferenceProjection(const Geometry& g, const std::vector<double>& lineIntegrals) {
  const int nu = g.Columns;
  const int nv = g.Rows;
  const int length = ref::PowerOfTwoAtLeast(2LL * nu - 1);
  const std::vector<double> kernel = ref::EquivalentKernel(ref::RampResponse(length));
  const double r = g.SourceToCenter;
  const double du = double(g.DetectorWidth) / nu * (r / g.SourceToDetector);
  const double scale = ref::Pi / g.Projections / du * r * r;
  std::vector<double> out(static_cast<std::size_t>(nu) * nv);
  for (int row = 0; row < nv; ++row)
    for (int n = 0; n < nu; ++n) {
      double sum = 0.0;
      for (int k = 0; k < nu; ++k)
        sum += ReferenceWeight(g, row, k) * lineIntegrals[row * nu + k] * kernel[std::abs(n - k)];
      out[row * nu + n] = scale * sum;
    }
  return out;
}

double LargestMagnitude(const std::vector<double>& v) {
  double largest = 0.0;
  for (double x : v) largest = std::max(largest, std::abs(x));
  return largest;
}

// Smooth line integrals in [0, 2] with some structure along and across rows.
std::vector<double> LineIntegrals(const Geometry& g) {
  std::vector<double> p(static_cast<std::size_t>(g.Columns) * g.Rows);
  for (int row = 0; row < g.Rows; ++row)
    for (int n = 0; n < g.Columns; ++n)
      p[row * g.Columns + n] = 1.0 + std::sin(0.37 * n + 0.5 * row) * std::cos(0.11 * n * (row + 1));
  return p;
}

template <class T, class U>
std::vector<T> As(const std::vector<U>& v) {
  return std::vector<T>(v.begin(), v.end());
}

struct ConeCase {
  int columns;
  int rows;
  int projections;
  float colOffset;
  float rowOffset;
};

void PrintTo(const ConeCase& c, std::ostream* os) {
  *os << c.columns << " x " << c.rows << ", P " << c.projections << ", offsets " << c.colOffset << ", "
      << c.rowOffset;
}

class ConeBeamProjectionFilterCase : public ::testing::TestWithParam<ConeCase> {};

TEST_P(ConeBeamProjectionFilterCase, MatchesZeroPaddedDirectConvolution) {
  const ConeCase& c = GetParam();
  const Geometry g = MakeGeometry(c.columns, c.rows, c.projections, c.colOffset, c.rowOffset);
  Filter filter;
  ASSERT_EQ(filter.Setup(g, true, Filter::Logarithm::DoublePlusOffset, 0.0), "");
  ASSERT_EQ(filter.GetFFTLength(), ref::PowerOfTwoAtLeast(2LL * c.columns - 1));

  // Scaled samples of each type; the filter is linear, so the reference is
  // formed from the very values the filter received.
  const std::vector<double> p = LineIntegrals(g);
  auto check = [&](const std::vector<double>& input, std::vector<float> out, const char* type) {
    const std::vector<double> expected = ReferenceProjection(g, input);
    const double tolerance = 1e-5 * LargestMagnitude(expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_NEAR(out[i], expected[i], tolerance)
          << type << ", row " << i / c.columns << ", column " << i % c.columns;
  };
  std::vector<float> out(p.size(), std::nanf(""));

  filter.FilterProjection(As<float>(p).data(), 0, out.data());
  check(As<double>(As<float>(p)), out, "float");

  filter.FilterProjection(p.data(), 0, out.data());
  check(p, out, "double");

  std::vector<double> scaled(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) scaled[i] = std::round(p[i] * 20000.0);
  filter.FilterProjection(As<std::uint16_t>(scaled).data(), 0, out.data());
  check(scaled, out, "uint16");

  for (std::size_t i = 0; i < p.size(); ++i) scaled[i] = std::round((p[i] - 1.0) * 100.0);
  filter.FilterProjection(As<std::int8_t>(scaled).data(), 0, out.data());
  check(scaled, out, "int8");
}

// The weights are the cosine of the ray angle: 1 on the central ray, which
// lies at column position NU/2 + column offset and row position NV/2 + row
// offset, where the backprojectors put it.
TEST_P(ConeBeamProjectionFilterCase, WeightsPeakOnTheCentralRay) {
  const ConeCase& c = GetParam();
  const Geometry g = MakeGeometry(c.columns, c.rows, c.projections, c.colOffset, c.rowOffset);
  Filter filter;
  ASSERT_EQ(filter.Setup(g, true, Filter::Logarithm::Single, 0.0), "");
  const std::vector<float>& w = filter.GetWeights();
  ASSERT_EQ(w.size(), std::size_t(c.columns) * c.rows);
  for (int row = 0; row < c.rows; ++row)
    for (int n = 0; n < c.columns; ++n)
      ASSERT_NEAR(w[row * c.columns + n], ReferenceWeight(g, row, n), 2e-7)
          << "row " << row << ", column " << n;

  const std::size_t peak = std::max_element(w.begin(), w.end()) - w.begin();
  const double peakColumn = 0.5 * c.columns + c.colOffset - 0.5;
  const double peakRow = 0.5 * c.rows + c.rowOffset - 0.5;
  if (peakColumn == std::floor(peakColumn) && peakRow == std::floor(peakRow)) {
    EXPECT_EQ(int(peak % c.columns), int(peakColumn));
    EXPECT_EQ(int(peak / c.columns), int(peakRow));
    EXPECT_NEAR(w[peak], 1.0f, 1e-6f);
  }
}

// Offsets chosen so that the central ray meets an element's centre (or lies
// off it for the first two, which only compare weights).
INSTANTIATE_TEST_SUITE_P(Geometries, ConeBeamProjectionFilterCase,
                         ::testing::Values(ConeCase{1, 1, 360, 0.0f, 0.0f}, ConeCase{16, 4, 90, 0.0f, 0.0f},
                                           ConeCase{15, 11, 90, 0.0f, 0.0f},
                                           ConeCase{16, 12, 180, 2.5f, -1.5f},
                                           ConeCase{15, 11, 45, -3.0f, 2.0f},
                                           ConeCase{32, 9, 360, 0.5f, 3.0f},
                                           ConeCase{40, 3, 7, -6.5f, -1.0f}));

struct VariantCase {
  Filter::Logarithm logarithm;
  // Becomes the end of the test's name, so it may hold letters, digits and underscores only.
  const char* name;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class ConeBeamProjectionFilterVariant : public ::testing::TestWithParam<VariantCase> {};

// Intensities I = I0 exp(-p), rounded to 16 bits, against an empty scan of
// level I0 filter like the line integrals p, to within what the rounding
// moves p (at most 0.5 / I) carried through the weights and the kernel.
TEST_P(ConeBeamProjectionFilterVariant, IntensitiesMatchLineIntegrals) {
  const Geometry g = MakeGeometry(24, 6, 120, 1.0f, -0.5f);
  const std::size_t count = std::size_t(g.Columns) * g.Rows;
  const double i0 = 60000.0;
  const std::vector<std::uint16_t> emptyScan(count, std::uint16_t(i0));
  double level = 0.0;
  std::string message;
  ASSERT_TRUE(Filter::ReadEmptyScanLevel(emptyScan.data(), count, g.Columns, g.Rows, level, message))
      << message;
  ASSERT_NEAR(level, std::log(i0), 1e-12);

  const std::vector<double> p = LineIntegrals(g);
  std::vector<std::uint16_t> intensities(count);
  double largestShift = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    intensities[i] = std::uint16_t(std::lround(i0 * std::exp(-p[i])));
    largestShift = std::max(largestShift, 0.5 / intensities[i]);
  }

  Filter fromLineIntegrals;
  ASSERT_EQ(fromLineIntegrals.Setup(g, true, GetParam().logarithm, 0.0), "");
  std::vector<float> expected(count);
  fromLineIntegrals.FilterProjection(As<float>(p).data(), 0, expected.data());

  Filter fromIntensities;
  ASSERT_EQ(fromIntensities.Setup(g, false, GetParam().logarithm, level), "");
  std::vector<float> out(count, std::nanf(""));
  fromIntensities.FilterProjection(intensities.data(), 0, out.data());

  // |error| <= scale * sum |kernel| * max weight * max shift, plus float slack.
  const int length = fromIntensities.GetFFTLength();
  const std::vector<double> kernel = ref::EquivalentKernel(ref::RampResponse(length));
  double kernelSum = 0.0;
  for (int d = -(g.Columns - 1); d <= g.Columns - 1; ++d) kernelSum += std::abs(kernel[std::abs(d)]);
  const double r = g.SourceToCenter;
  const double du = double(g.DetectorWidth) / g.Columns * (r / g.SourceToDetector);
  const double scale = ref::Pi / g.Projections / du * r * r;
  double largest = 0.0;
  for (float v : expected) largest = std::max(largest, std::abs(double(v)));
  const double tolerance = scale * kernelSum * largestShift * 1.01 + 1e-5 * largest;
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_NEAR(out[i], expected[i], tolerance) << GetParam().name << ", element " << i;
}

// A zero intensity is taken as 1e-6: a finite line integral of
// L0 - ln(1e-6) = L0 + 13.8155..., which filters like that constant.
TEST_P(ConeBeamProjectionFilterVariant, ZeroSampleIsFinite) {
  const Geometry g = MakeGeometry(20, 5, 60);
  const std::size_t count = std::size_t(g.Columns) * g.Rows;
  const double level = std::log(40000.0);

  Filter fromIntensities;
  ASSERT_EQ(fromIntensities.Setup(g, false, GetParam().logarithm, level), "");
  const std::vector<std::uint16_t> zeros(count, 0);
  std::vector<float> out(count, std::nanf(""));
  fromIntensities.FilterProjection(zeros.data(), 0, out.data());

  const std::vector<double> constant(count, level + 13.815510557964274);
  const std::vector<double> expected = ReferenceProjection(g, constant);
  const double tolerance = 1e-5 * LargestMagnitude(expected);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(std::isfinite(out[i])) << GetParam().name << ", element " << i;
    ASSERT_NEAR(out[i], expected[i], tolerance) << GetParam().name << ", element " << i;
  }

  // One zero among ordinary intensities spoils nothing either.
  std::vector<float> ordinary(count, 1000.0f);
  ordinary[count / 2] = 0.0f;
  fromIntensities.FilterProjection(ordinary.data(), 0, out.data());
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_TRUE(std::isfinite(out[i])) << GetParam().name << ", element " << i;
}

INSTANTIATE_TEST_SUITE_P(Logarithms, ConeBeamProjectionFilterVariant,
                         ::testing::Values(VariantCase{Filter::Logarithm::Single, "single"},
                                           VariantCase{Filter::Logarithm::DoublePlusOffset, "double"}),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ConeBeamProjectionFilter, EmptyScanLevelReadsFirstValuesAsUnsigned16Bit) {
  // 2 x 3 detector: the first six values count, whatever follows.
  const std::vector<std::uint16_t> values = {100, 200, 300, 400, 500, 60000, 65535, 65535};
  double level = 0.0;
  std::string message = "stale";
  ASSERT_TRUE(Filter::ReadEmptyScanLevel(values.data(), values.size(), 2, 3, level, message));
  EXPECT_EQ(message, "");
  EXPECT_NEAR(level, std::log(61500.0 / 6.0), 1e-12);
  ASSERT_TRUE(Filter::ReadEmptyScanLevel(values.data(), 6, 3, 2, level, message));
  EXPECT_NEAR(level, std::log(61500.0 / 6.0), 1e-12);
}

struct EmptyScanCase {
  const char* name;
  bool present;
  std::size_t valueCount;
  std::uint16_t value;
};

void PrintTo(const EmptyScanCase& c, std::ostream* os) { *os << c.name; }

class ConeBeamEmptyScanRefusal : public ::testing::TestWithParam<EmptyScanCase> {};

TEST_P(ConeBeamEmptyScanRefusal, RefusesUnusableEmptyScan) {
  const EmptyScanCase& c = GetParam();
  const std::vector<std::uint16_t> values(64, c.value);
  double level = 123.0;
  std::string message;
  EXPECT_FALSE(
      Filter::ReadEmptyScanLevel(c.present ? values.data() : nullptr, c.valueCount, 8, 8, level, message));
  // A bare reason: the filter that reports it names itself.
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find("tomo"), std::string::npos) << message;
  EXPECT_EQ(level, 123.0);
}

INSTANTIATE_TEST_SUITE_P(Table, ConeBeamEmptyScanRefusal,
                         ::testing::Values(EmptyScanCase{"Missing", false, 64, 1000},
                                           EmptyScanCase{"OneValueShort", true, 63, 1000},
                                           EmptyScanCase{"Empty", true, 0, 1000},
                                           EmptyScanCase{"AllZero", true, 64, 0}),
                         [](const ::testing::TestParamInfo<EmptyScanCase>& info) {
                           return std::string(info.param.name);
                         });

struct CheckCase {
  const char* name;
  Geometry geometry;
  bool accepted;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

Geometry Modified(void (*change)(Geometry&)) {
  Geometry g = MakeGeometry(16, 8, 90);
  change(g);
  return g;
}

class ConeBeamProjectionFilterCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ConeBeamProjectionFilterCheck, RefusesUnusableGeometry) {
  const CheckCase& c = GetParam();
  const std::string problem = Filter::Check(c.geometry);
  Filter filter;
  const std::string setup = filter.Setup(c.geometry, true, Filter::Logarithm::Single, 0.0);
  if (c.accepted) {
    EXPECT_EQ(problem, "");
    EXPECT_EQ(setup, "");
    EXPECT_TRUE(filter.IsReady());
  } else {
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find("tomo"), std::string::npos) << problem;
    EXPECT_EQ(setup, problem);
    EXPECT_FALSE(filter.IsReady());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConeBeamProjectionFilterCheck,
    ::testing::Values(
        CheckCase{"Valid", Modified([](Geometry&) {}), true},
        CheckCase{"MirroredDetector", Modified([](Geometry& g) { g.DetectorWidth = -48.0f; }), true},
        CheckCase{"NoColumns", Modified([](Geometry& g) { g.Columns = 0; }), false},
        CheckCase{"NegativeRows", Modified([](Geometry& g) { g.Rows = -2; }), false},
        CheckCase{"NoProjections", Modified([](Geometry& g) { g.Projections = 0; }), false},
        CheckCase{"ZeroSourceToCenter", Modified([](Geometry& g) { g.SourceToCenter = 0.0f; }), false},
        CheckCase{"NegativeSourceToDetector", Modified([](Geometry& g) { g.SourceToDetector = -900.0f; }),
                  false},
        CheckCase{"NaNSourceToCenter",
                  Modified([](Geometry& g) { g.SourceToCenter = std::numeric_limits<float>::quiet_NaN(); }),
                  false},
        CheckCase{"ZeroWidth", Modified([](Geometry& g) { g.DetectorWidth = 0.0f; }), false},
        CheckCase{"ZeroHeight", Modified([](Geometry& g) { g.DetectorHeight = 0.0f; }), false},
        CheckCase{"TooManyColumns", Modified([](Geometry& g) { g.Columns = (1 << 29) + 1; }), false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A window of detector rows, filtered on its own, must give the floats the
// same rows get in a run over the whole detector: the weights follow the
// row's place on the detector, and each row meets the same transforms.
struct RowWindowCase {
  const char* name;
  int columns;
  int rows;
  float rowOffset;
  std::vector<std::pair<int, int>> windows;  // first row, row count
  // Short-scan and shifted-detector weights over a short, off-centre scan.
  bool weighted = false;
};

std::ostream& operator<<(std::ostream& os, const RowWindowCase& c) { return os << c.name; }

class ConeBeamProjectionFilterRowWindow : public ::testing::TestWithParam<RowWindowCase> {};

TEST_P(ConeBeamProjectionFilterRowWindow, RowsFilterToTheWholeDetectorsFloats) {
  const RowWindowCase& c = GetParam();
  Geometry g = MakeGeometry(c.columns, c.rows, 90, c.weighted ? 6.5f : 0.75f, c.rowOffset);
  tomoScanOptions options;
  if (c.weighted) {
    g.EndAngle = 250.0;
    options.ShortScanWeighting = true;
    options.OffsetDetectorWeighting = true;
  }
  const std::size_t rowSize = static_cast<std::size_t>(c.columns);
  std::vector<float> projection(rowSize * c.rows);
  for (std::size_t i = 0; i < projection.size(); ++i)
    projection[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + 1.5);

  const int projectionIndex = 17;
  Filter whole;
  ASSERT_EQ(whole.Setup(g, true, Filter::Logarithm::Single, 0.0, options), "");
  ASSERT_EQ(whole.IsWeighted(), c.weighted);
  const std::size_t outputRow = static_cast<std::size_t>(whole.GetOutputColumns());
  std::vector<float> expected(outputRow * c.rows);
  whole.FilterProjection(projection.data(), projectionIndex, expected.data());

  for (const auto& window : c.windows) {
    SCOPED_TRACE("rows " + std::to_string(window.first) + " + " + std::to_string(window.second));
    Filter part;
    ASSERT_EQ(part.Setup(g, true, Filter::Logarithm::Single, 0.0, options, window.first, window.second), "");
    EXPECT_EQ(part.GetRowCount(), window.second);
    std::vector<float> filtered(outputRow * window.second);
    part.FilterProjection(projection.data() + window.first * rowSize, projectionIndex, filtered.data());
    const float* wholeRows = expected.data() + window.first * outputRow;
    EXPECT_EQ(std::memcmp(filtered.data(), wholeRows, filtered.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(part.GetWeights().data(), whole.GetWeights().data() + window.first * rowSize,
                          rowSize * window.second * sizeof(float)),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConeBeamProjectionFilterRowWindow,
    ::testing::Values(
        RowWindowCase{"Small", 24, 16, 0.0f, {{0, 1}, {0, 2}, {3, 5}, {15, 1}, {7, 9}, {0, 16}}},
        RowWindowCase{"RowOffset", 40, 30, -3.5f, {{0, 1}, {1, 3}, {10, 11}, {29, 1}, {12, 18}}},
        RowWindowCase{"OddColumns", 37, 21, 1.25f, {{0, 7}, {5, 1}, {6, 2}, {20, 1}, {2, 17}}},
        RowWindowCase{"OneColumn", 1, 9, 0.0f, {{0, 1}, {4, 3}, {8, 1}}},
        RowWindowCase{"ThreeRows", 64, 3, 0.5f, {{0, 1}, {1, 1}, {2, 1}, {1, 2}, {0, 3}}},
        RowWindowCase{"FourRows", 128, 4, 0.0f, {{0, 1}, {3, 1}, {1, 2}, {1, 3}}},
        RowWindowCase{"Wide", 300, 64, 2.0f, {{0, 1}, {13, 4}, {31, 33}, {63, 1}, {1, 62}}},
        RowWindowCase{"ShortScanShiftedDetector", 50, 24, -1.5f, {{0, 1}, {5, 3}, {10, 14}, {23, 1}}, true}),
    [](const ::testing::TestParamInfo<RowWindowCase>& info) { return std::string(info.param.name); });

TEST(ConeBeamProjectionFilter, RefusesRowWindowsOutsideTheDetector) {
  const Geometry g = MakeGeometry(16, 10, 30);
  for (const auto& window : std::vector<std::pair<int, int>>{{-1, 3}, {8, 3}, {10, 1}, {0, 11}, {2, -1}}) {
    Filter filter;
    const std::string problem =
        filter.Setup(g, true, Filter::Logarithm::Single, 0.0, tomoScanOptions(), window.first, window.second);
    EXPECT_NE(problem.find("not rows of a detector of 10"), std::string::npos) << problem;
    EXPECT_FALSE(filter.IsReady());
  }
}
}  // namespace
