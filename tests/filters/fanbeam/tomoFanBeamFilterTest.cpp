// Both fan-beam filters, run for real on the machine's OpenGL driver, against
// analytic truth (exact fan-beam projections of known phantoms), against each
// other, and against a double-precision CPU evaluation of what every pass must
// add.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tomoFanBeamRowFilter.h"
#include "tomoGlContextProvider.h"
#include "tomoFanBeamTestSupport.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace fanbeamtest;
using tomoPhantom::FanBeamGeometry;
using tomoPhantom::FanBeamProjector;
using tomoPhantom::Mask;
using tomoPhantom::Metrics;
using tomoPhantom::Rasterizer;

namespace {
// A full turn of 360 projections, 512 channels on a detector wide enough that
// the 50-unit field-of-view circle stays inside the fan (its shadow at the
// centre reaches 57.7; the detector covers 65 there).
FanBeamGeometry FullScan(int projections = 360, int channels = 512) {
  FanBeamGeometry g;
  g.projections = projections;
  g.channels = channels;
  g.startAngleDeg = 0.0;
  g.endAngleDeg = 360.0;
  g.sourceToCenter = 100.0;
  g.sourceToDetector = 200.0;
  g.detectorWidth = 260.0;
  return g;
}

RunSettings FullRun(int size = 256) {
  RunSettings run;
  run.Geometry = FullScan();
  run.Width = size;
  run.Height = size;
  run.Fov[0] = -50.0;
  run.Fov[1] = 50.0;
  run.Fov[2] = -50.0;
  run.Fov[3] = 50.0;
  return run;
}

class BothFilters : public ::testing::TestWithParam<FilterKind> {};

std::string KindName(const ::testing::TestParamInfo<FilterKind>& info) { return Name(info.param); }
}  // namespace

TEST_P(BothFilters, SheppLoganMatchesThePhantomInsideTheFieldOfView) {
  RunSettings run = FullRun();
  const tomoPhantom::Phantom2D phantom = tomoPhantom::SheppLogan2D(45.0);
  const std::vector<float> sinogram = FanBeamProjector(run.Geometry).Sinogram(phantom);

  const Result result = Reconstruct(GetParam(), run, sinogram);
  ASSERT_TRUE(result.Ok);
  ASSERT_EQ(result.Volume.size(), 256u * 256u);

  const tomoPhantom::Grid2D grid = GridOf(run);
  const std::vector<float> truth = Rasterizer::Rasterize(phantom, grid, 4);
  const Mask inside = Mask::Circle(grid, 48.0);
  const double mae = Metrics::MeanAbsoluteError(result.Volume, truth, inside);
  const double psnr = Metrics::Psnr(result.Volume, truth, inside, 2.0);
  // Measured on llvmpipe: MAE 0.0134 and PSNR 36.3 dB for both filters.  The
  // bounds leave room for another driver's rounding yet sit well inside the
  // usual bar for a density-2 head (0.03, 26 dB), so a wrong scale, a half-
  // channel shift or a mirrored angle (each worth several dB) fails.  A NaN
  // anywhere inside fails both comparisons.
  EXPECT_LT(mae, 0.02);
  EXPECT_GT(psnr, 33.0);
}

// A uniform disk: the mean over its inner half is its density.  Every factor
// of the scale (pi / P, 1 / du0, R^2, 1 / (R + u)^2) moves this mean.
TEST_P(BothFilters, UniformDiskKeepsItsValue) {
  RunSettings run = FullRun(128);
  const double value = 1.5;
  const tomoPhantom::Phantom2D disk = tomoPhantom::UniformDisk(30.0, value);
  const Result result = Reconstruct(GetParam(), run, FanBeamProjector(run.Geometry).Sinogram(disk));
  ASSERT_TRUE(result.Ok);
  const double mean = Metrics::Mean(result.Volume, Mask::Disk(GridOf(run), {0.0, 0.0}, 15.0));
  EXPECT_NEAR(mean, value, 0.01 * value);
}

// Every slice is drawn group by group, all slices of a group together; the
// progress moves by the share of the groups drawn: 21 projections make
// 21 / 7 + 1 = 4 groups (the last of zero rows).
TEST_P(BothFilters, ProgressAfterEveryGroup) {
  RunSettings run = FullRun(32);
  run.Geometry = FullScan(21, 64);
  run.Slices = 3;
  run.ProgressRange = 100;
  const std::vector<float> sinograms =
      FanBeamProjector(run.Geometry).Stack(tomoPhantom::UniformDisk(20.0, 1.0), {1.0, 2.0, 3.0});
  const Result result = Reconstruct(GetParam(), run, sinograms);
  ASSERT_TRUE(result.Ok);
  EXPECT_EQ(result.Progress, (std::vector<int>{25, 50, 75, 100}));

  // Each slice is its own sinogram: slice s is (s + 1) times slice 0.
  const std::size_t area = 32u * 32u;
  ASSERT_EQ(result.Volume.size(), 3 * area);
  const std::vector<float> first(result.Volume.begin(), result.Volume.begin() + area);
  for (int s = 1; s < 3; ++s) {
    std::vector<float> scaled(result.Volume.begin() + s * area, result.Volume.begin() + (s + 1) * area);
    for (float& v : scaled) v /= static_cast<float>(s + 1);
    EXPECT_LT(MaxAbsDifference(scaled, first), 1e-5 * MaxAbs(first)) << "slice " << s;
  }
}

// The same 32-bit samples under the two codes of each 32-bit type.
TEST_P(BothFilters, EquivalentElementCodesGiveIdenticalSlices) {
  RunSettings run = FullRun(48);
  run.Geometry = FullScan(30, 64);
  const std::vector<float> sinogram =
      FanBeamProjector(run.Geometry).Sinogram(tomoPhantom::SheppLogan2D(45.0));
  std::vector<std::int32_t> signedSamples(sinogram.size());
  std::vector<std::uint32_t> unsignedSamples(sinogram.size());
  for (std::size_t i = 0; i < sinogram.size(); ++i) {
    signedSamples[i] = static_cast<std::int32_t>(std::lround(sinogram[i] * 1000.0f)) - 20000;
    unsignedSamples[i] = static_cast<std::uint32_t>(std::lround(sinogram[i] * 1000.0f));
  }
  const Result s6 = Reconstruct(GetParam(), run, signedSamples.data(), 6);
  const Result s8 = Reconstruct(GetParam(), run, signedSamples.data(), 8);
  const Result u7 = Reconstruct(GetParam(), run, unsignedSamples.data(), 7);
  const Result u9 = Reconstruct(GetParam(), run, unsignedSamples.data(), 9);
  ASSERT_TRUE(s6.Ok && s8.Ok && u7.Ok && u9.Ok);
  EXPECT_EQ(s6.Volume, s8.Volume);
  EXPECT_EQ(u7.Volume, u9.Volume);
  // The integers reach the arithmetic as their values, not their bits.
  std::vector<float> asFloat(unsignedSamples.begin(), unsignedSamples.end());
  const Result f = Reconstruct(GetParam(), run, asFloat);
  ASSERT_TRUE(f.Ok);
  EXPECT_EQ(u7.Volume, f.Volume);
}

// One filter object: a second run repeats the first, and a refused run leaves
// nothing behind that changes the next one.
TEST_P(BothFilters, RunsAreIndependentOfEarlierRunsAndFailures) {
  RunSettings run = FullRun(64);
  run.Geometry = FullScan(60, 128);
  const std::vector<float> sinogram =
      FanBeamProjector(run.Geometry).Sinogram(tomoPhantom::SheppLogan2D(45.0));

  const Result alone = Reconstruct(GetParam(), run, sinogram);
  ASSERT_TRUE(alone.Ok);

  Harness harness(GetParam());
  const Result first = harness.Execute(run, sinogram.data(), 10);
  const Result second = harness.Execute(run, sinogram.data(), 10);
  RunSettings bad = run;
  bad.ChannelOffset = 64.0f;
  const Result refused = harness.Execute(bad, sinogram.data(), 10);
  const Result afterFailure = harness.Execute(run, sinogram.data(), 10);
  ASSERT_TRUE(first.Ok && second.Ok && afterFailure.Ok);
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(first.Volume, alone.Volume);
  EXPECT_EQ(second.Volume, alone.Volume);
  EXPECT_EQ(afterFailure.Volume, alone.Volume);
}

// A stop asked for by the observer ends the run after that group (the first
// of 21 / 7 + 1 = 4 groups of every slice), silently, and the same filter
// object then runs as if it had never been stopped.
TEST_P(BothFilters, StopAfterAGroupFailsQuietlyAndTheNextRunIsWhole) {
  RunSettings run = FullRun(32);
  run.Geometry = FullScan(21, 64);
  run.Slices = 3;
  const std::vector<float> sinograms =
      FanBeamProjector(run.Geometry).Stack(tomoPhantom::UniformDisk(20.0, 1.0), {1.0, 2.0, 3.0});
  const Result alone = Reconstruct(GetParam(), run, sinograms);
  ASSERT_TRUE(alone.Ok);

  Harness harness(GetParam());
  RunSettings stopped = run;
  stopped.StopAtReport = 1;
  const Result interrupted = harness.Execute(stopped, sinograms.data(), 10);
  EXPECT_FALSE(interrupted.Ok);
  EXPECT_EQ(interrupted.Progress, (std::vector<int>{25}));
  EXPECT_TRUE(interrupted.Reports.empty());

  const Result after = harness.Execute(run, sinograms.data(), 10);
  ASSERT_TRUE(after.Ok);
  EXPECT_EQ(after.Volume, alone.Volume);
}

// Both filters use one row filter and one GPU engine: they agree to rounding.
TEST(FanBeamFilters, AgreeWithEachOther) {
  RunSettings run = FullRun(128);
  run.Geometry.startAngleDeg = 17.0;
  run.Geometry.endAngleDeg = 377.0;
  const std::vector<float> sinogram =
      FanBeamProjector(run.Geometry).Sinogram(tomoPhantom::SheppLogan2D(45.0));
  const Result fast = Reconstruct(FilterKind::Fast, run, sinogram);
  const Result ct = Reconstruct(FilterKind::CT, run, sinogram);
  ASSERT_TRUE(fast.Ok && ct.Ok);
  EXPECT_LT(MaxAbsDifference(fast.Volume, ct.Volume), 1e-5 * MaxAbs(ct.Volume));
}

// Groups of seven: P = 5 makes only the final pass (rows 5 and 6 zero), P = 7
// one full pass and an empty one, P = 14 two full passes and an empty one.
// Each is held against the backprojection formula evaluated on the CPU in
// double precision from the same filtered rows, at the angles theta0 + p * step.
struct GroupCase {
  FilterKind Kind;
  int Projections;
  double StartAngle;
};

class GroupStructure : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupStructure, EveryProjectionIsAddedOnceAtItsAngle) {
  const GroupCase c = GetParam();
  RunSettings run = FullRun(48);
  run.Geometry = FullScan(c.Projections, 64);
  run.Geometry.startAngleDeg = c.StartAngle;
  run.Geometry.endAngleDeg = c.StartAngle + 360.0;
  tomoPhantom::Phantom2D phantom = tomoPhantom::PointDisk({18.0, -9.0}, 6.0, 1.0);
  phantom.Add(tomoPhantom::Ellipse({-10.0, 12.0}, 14.0, 7.0, 30.0, 0.5));
  const std::vector<float> sinogram = FanBeamProjector(run.Geometry).Sinogram(phantom);

  const Result result = Reconstruct(c.Kind, run, sinogram);
  ASSERT_TRUE(result.Ok);

  const FanBeamGeometry& g = run.Geometry;
  tomoFanBeamRowFilter rows;
  tomoFanBeamGeometry rowGeometry;
  rowGeometry.Channels = g.channels;
  rowGeometry.Projections = g.projections;
  rowGeometry.SourceToCenter = 100.0f;
  rowGeometry.SourceToDetector = 200.0f;
  rowGeometry.DetectorWidth = 260.0f;
  ASSERT_EQ(rows.Setup(rowGeometry), "");
  std::vector<std::vector<double>> filtered;
  std::vector<double> angles;
  std::vector<float> row(g.channels);
  for (int p = 0; p < g.projections; ++p) {
    rows.FilterRow(sinogram.data() + static_cast<std::size_t>(p) * g.channels, p, row.data());
    filtered.emplace_back(row.begin(), row.end());
    angles.push_back(c.StartAngle + p * 360.0 / g.projections);
  }
  const std::vector<double> reference = BackprojectOnCpu(
      filtered, angles, g.sourceToCenter, g.sourceToDetector, g.detectorWidth, run.Fov, 48, 48, true);
  const std::vector<float> expected(reference.begin(), reference.end());
  EXPECT_LT(MaxAbsDifference(result.Volume, expected), 1e-3 * MaxAbs(expected));
}

INSTANTIATE_TEST_SUITE_P(
    FanBeam, GroupStructure,
    ::testing::Values(GroupCase{FilterKind::Fast, 5, 0.0}, GroupCase{FilterKind::Fast, 7, 10.0},
                      GroupCase{FilterKind::Fast, 14, -30.0}, GroupCase{FilterKind::CT, 5, 0.0},
                      GroupCase{FilterKind::CT, 7, 10.0}, GroupCase{FilterKind::CT, 14, -30.0}),
    [](const ::testing::TestParamInfo<GroupCase>& info) {
      return std::string(Name(info.param.Kind)) + "P" + std::to_string(info.param.Projections);
    });

// A detector shifted by whole channels: data measured with the shift and
// reconstructed with it equals the centred scan reconstructed without one
// (the object's shadow stays clear of the dropped edge channels).
struct ShiftCase {
  FilterKind Kind;
  int Shift;
};

class ChannelShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ChannelShift, ShiftedDataReconstructsLikeCentredData) {
  const ShiftCase c = GetParam();
  RunSettings centred = FullRun(96);
  centred.Geometry = FullScan(90, 256);
  const tomoPhantom::Phantom2D phantom = tomoPhantom::SheppLogan2D(45.0);
  const Result reference = Reconstruct(c.Kind, centred, FanBeamProjector(centred.Geometry).Sinogram(phantom));

  RunSettings shifted = centred;
  shifted.Geometry.channelOffset = c.Shift;
  const std::vector<float> shiftedData = FanBeamProjector(shifted.Geometry).Sinogram(phantom);
  shifted.ChannelOffset = static_cast<float>(c.Shift) + (c.Shift > 0 ? 0.75f : -0.75f);
  const Result result = Reconstruct(c.Kind, shifted, shiftedData);
  ASSERT_TRUE(reference.Ok && result.Ok);
  EXPECT_LT(MaxAbsDifference(result.Volume, reference.Volume), 1e-5 * MaxAbs(reference.Volume));

  // The shift matters: ignoring it moves the image.
  shifted.ChannelOffset = 0.0f;
  const Result ignored = Reconstruct(c.Kind, shifted, shiftedData);
  ASSERT_TRUE(ignored.Ok);
  EXPECT_GT(MaxAbsDifference(ignored.Volume, reference.Volume), 0.1);
}

INSTANTIATE_TEST_SUITE_P(FanBeam, ChannelShift,
                         ::testing::Values(ShiftCase{FilterKind::Fast, 3}, ShiftCase{FilterKind::Fast, -3},
                                           ShiftCase{FilterKind::CT, 3}, ShiftCase{FilterKind::CT, -3}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                           return std::string(Name(info.param.Kind)) +
                                  (info.param.Shift > 0 ? "Plus" : "Minus") +
                                  std::to_string(std::abs(info.param.Shift));
                         });

// Unusable input is refused with one message naming the filter, before any
// allocation: the output volume is untouched and no GPU context is made.  The
// context is forced to a GLUT window on a display server that does not exist,
// so a set-up attempt would add its own report.
struct BadInputCase {
  const char* Name;
  void (*Spoil)(RunSettings&);
  const char* Fragment;
};

class BadInput : public ::testing::TestWithParam<std::tuple<FilterKind, BadInputCase>> {};

TEST_P(BadInput, IsRefusedBeforeAnythingIsAllocated) {
  const FilterKind kind = std::get<0>(GetParam());
  const BadInputCase c = std::get<1>(GetParam());
  RunSettings run = FullRun(32);
  run.Geometry = FullScan(14, 64);
  c.Spoil(run);
  const std::vector<float> samples(14 * 64 * 4, 1.0f);

  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  setenv("DISPLAY", ":987", 1);
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::GlutWindow);
  const Result result = Harness(kind).Execute(run, samples.data(), 10, samples.size() * sizeof(float));
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::FromEnvironment);
  if (display)
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");

  EXPECT_FALSE(result.Ok);
  ASSERT_EQ(result.Reports.size(), 1u) << (result.Reports.empty() ? "" : result.Reports.back());
  const std::string className =
      kind == FilterKind::Fast ? "tomoFbFbpSpeedUsingGpu: " : "tomoFBFBPReconCFGPU: ";
  EXPECT_NE(result.Reports[0].find(className), std::string::npos) << result.Reports[0];
  EXPECT_NE(result.Reports[0].find(c.Fragment), std::string::npos) << result.Reports[0];
  EXPECT_EQ(result.OutputSliceNum, 0);
}

const BadInputCase BadInputs[] = {
    {"WidthZero", [](RunSettings& r) { r.Width = 0; }, "output size"},
    {"HeightNegative", [](RunSettings& r) { r.Height = -4; }, "output size"},
    {"ShiftHalfTheRow", [](RunSettings& r) { r.ChannelOffset = 32.0f; }, "channel shift"},
    {"ShiftMinusHalfTheRow", [](RunSettings& r) { r.ChannelOffset = -32.5f; }, "channel shift"},
    {"ShiftBeyondTheRow", [](RunSettings& r) { r.ChannelOffset = 1.0e12f; }, "channel shift"},
    {"NoProjections", [](RunSettings& r) { r.Geometry.projections = 0; }, "projections"},
    {"NoChannels", [](RunSettings& r) { r.Geometry.channels = 0; }, "channels"},
    {"NoSlices", [](RunSettings& r) { r.Slices = 0; }, "slices"},
    {"SourceAtCentre", [](RunSettings& r) { r.Geometry.sourceToCenter = 0.0; }, "source-to-centre"},
    {"DetectorBehindSource", [](RunSettings& r) { r.Geometry.sourceToDetector = -1.0; },
     "source-to-detector"},
    {"DetectorWidthZero", [](RunSettings& r) { r.Geometry.detectorWidth = 0.0; }, "detector width"},
    {"EmptyFieldOfView", [](RunSettings& r) { r.Fov[1] = r.Fov[0]; }, "field of view"},
};

INSTANTIATE_TEST_SUITE_P(FanBeam, BadInput,
                         ::testing::Combine(::testing::Values(FilterKind::Fast, FilterKind::CT),
                                            ::testing::ValuesIn(BadInputs)),
                         [](const ::testing::TestParamInfo<BadInput::ParamType>& info) {
                           return std::string(Name(std::get<0>(info.param))) + std::get<1>(info.param).Name;
                         });

INSTANTIATE_TEST_SUITE_P(FanBeam, BothFilters, ::testing::Values(FilterKind::Fast, FilterKind::CT), KindName);
