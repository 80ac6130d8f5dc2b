// The scan options run for real through all four filters on the machine's
// OpenGL driver: short scans, shifted detectors and both together against
// exact projections of analytic phantoms, the ramp windows, the agreement of
// the fast and CT filters, the defaults, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tomoConeBeamTestSupport.h"
#include "tomoFanBeamTestSupport.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"
#include "tomoScanOptions.h"
#include "tomoWeightingScans.h"

using tomoPhantom::Mask;
using tomoPhantom::Metrics;

namespace {
using tomoWeightingScans::Pitch;
using tomoWeightingScans::ShortScanDegrees;
using tomoWeightingScans::SourceToCenter;
using tomoWeightingScans::SourceToDetector;

tomoScanOptions Weighted() {
  tomoScanOptions options;
  options.ShortScanWeighting = true;
  options.OffsetDetectorWeighting = true;
  return options;
}

// ---------------------------------------------------------------- fan beam

using FanKind = fanbeamtest::FilterKind;
const auto BothFanFilters = ::testing::Values(FanKind::Fast, FanKind::CT);

std::string FanName(const ::testing::TestParamInfo<FanKind>& info) { return fanbeamtest::Name(info.param); }

// `channels` of the common pitch shifted by `offset` channels, one-degree
// steps over `range` degrees from `start`, into pixels x pixels over
// [-halfWidth, halfWidth]^2.
fanbeamtest::RunSettings FanRun(int channels, int offset, double start, double range, double halfWidth,
                                int pixels) {
  fanbeamtest::RunSettings run;
  run.Geometry = tomoWeightingScans::FanScan(channels, offset, start, range);
  run.ChannelOffset = static_cast<float>(offset);
  run.Width = run.Height = pixels;
  run.Fov[0] = run.Fov[2] = -halfWidth;
  run.Fov[1] = run.Fov[3] = halfWidth;
  return run;
}

std::vector<float> FanReconstruct(FanKind kind, const fanbeamtest::RunSettings& run,
                                  const tomoPhantom::Phantom2D& phantom) {
  const std::vector<float> sinogram = tomoPhantom::FanBeamProjector(run.Geometry).Sinogram(phantom);
  const fanbeamtest::Result result = fanbeamtest::Reconstruct(kind, run, sinogram);
  EXPECT_TRUE(result.Ok) << (result.Reports.empty() ? "" : result.Reports.front());
  return result.Volume;
}

// Mean absolute error against the rasterised head inside 0.95 of its scale.
double FanHeadError(FanKind kind, const fanbeamtest::RunSettings& run, double radius) {
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(radius);
  const tomoPhantom::Grid2D grid = fanbeamtest::GridOf(run);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 3);
  return Metrics::MeanAbsoluteError(FanReconstruct(kind, run, head), truth,
                                    Mask::Circle(grid, 0.95 * radius));
}

double FanDiskMean(FanKind kind, const fanbeamtest::RunSettings& run, double radius, double inner) {
  const std::vector<float> image = FanReconstruct(kind, run, tomoPhantom::UniformDisk(radius, 1.0));
  return Metrics::Mean(image, Mask::Circle(fanbeamtest::GridOf(run), inner));
}

// 256 centred channels see a radius of 500 sin(atan(240 / 1000)) = 116.7 at
// the axis; the head of scale 100 fits, reconstructed at 128^2 over +-120.
const int FanChannels = 256;
const double FanHead = 100.0;

struct FanShortCase {
  const char* Name;
  double Start;
  double Direction;
  int Offset;
};

class FanShortScan : public ::testing::TestWithParam<std::tuple<FanKind, FanShortCase>> {};

std::string FanShortName(const ::testing::TestParamInfo<std::tuple<FanKind, FanShortCase>>& info) {
  return std::string(fanbeamtest::Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
}

// 180 degrees plus the fan angle plus 10 degrees at the full scan's step of
// one degree, from a start angle that is not 0, either way round and with a
// shifted detector: the head within 1.5 times the full scan's error, a
// uniform disk's density within 1 %.
TEST_P(FanShortScan, ReconstructsLikeTheFullScan) {
  const FanKind kind = std::get<0>(GetParam());
  const FanShortCase& c = std::get<1>(GetParam());
  const double fullError = FanHeadError(kind, FanRun(FanChannels, 0, 0.0, 360.0, 120.0, 128), FanHead);
  fanbeamtest::RunSettings shortScan =
      FanRun(FanChannels, c.Offset, c.Start, c.Direction * ShortScanDegrees(FanChannels), 120.0, 128);
  shortScan.Options = Weighted();
  const double shortError = FanHeadError(kind, shortScan, FanHead);
  const double disk = FanDiskMean(kind, shortScan, 90.0, 75.0);
  std::printf("%s: error %.5f, full scan %.5f, disk mean %.5f\n", c.Name, shortError, fullError, disk);
  EXPECT_LT(shortError, 1.5 * fullError);
  EXPECT_NEAR(disk, 1.0, 0.01);

  // The same data without the weights is far off.
  shortScan.Options = tomoScanOptions();
  EXPECT_GT(FanHeadError(kind, shortScan, FanHead), 3.0 * fullError);
}

// The shifted detector (16 channels, 30 at the detector) still sees the head
// from both sides: 500 sin(atan(210 / 1000)) = 102.8 on its short side.
INSTANTIATE_TEST_SUITE_P(
    Scans, FanShortScan,
    ::testing::Combine(BothFanFilters,
                       ::testing::Values(FanShortCase{"Centred", 30.0, 1.0, 0},
                                         FanShortCase{"CentredTurningBack", 200.0, -1.0, 0},
                                         FanShortCase{"Shifted", -75.0, 1.0, 16},
                                         FanShortCase{"ShiftedTurningBack", 123.0, -1.0, -16})),
    FanShortName);

class FanBeamOption : public ::testing::TestWithParam<FanKind> {};

// A head 1.6 times wider than the centred detector of 128 channels sees
// (500 sin(atan(120 / 1000)) = 59.6): the Shepp-Logan head of scale 105
// reaches 0.92 * 105 = 96.6 from the axis.  The detector shifted by 52
// channels either way reaches 500 sin(atan(217.5 / 1000)) = 106.3 on its far
// side and reconstructs the head within 1.5 times the error of a centred
// detector of 232 channels, wide enough to see it whole.
TEST_P(FanBeamOption, ShiftedDetectorSeesAHeadWiderThanTheCentredDetector) {
  const FanKind kind = GetParam();
  const double radius = 105.0;
  ASSERT_GT(0.92 * radius, 1.6 * SourceToCenter * std::sin(std::atan(64 * Pitch / SourceToDetector)));
  const double centredError = FanHeadError(kind, FanRun(232, 0, 0.0, 360.0, 110.0, 128), radius);
  for (double direction : {1.0, -1.0}) {
    for (int offset : {52, -52}) {
      fanbeamtest::RunSettings shifted = FanRun(128, offset, 17.0, direction * 360.0, 110.0, 128);
      shifted.Options = Weighted();
      const double error = FanHeadError(kind, shifted, radius);
      std::printf("offset %d, direction %+.0f: error %.5f, centred full detector %.5f\n", offset, direction,
                  error, centredError);
      EXPECT_LT(error, 1.5 * centredError) << "offset " << offset << ", direction " << direction;
    }
  }
}

// Every window, over the whole band and over half of it, keeps a uniform
// disk's density within 0.5 %.
TEST_P(FanBeamOption, EveryWindowKeepsTheDensity) {
  const FanKind kind = GetParam();
  for (tomoRampWindow window : {tomoRampWindow::RamLak, tomoRampWindow::SheppLogan, tomoRampWindow::Cosine,
                                tomoRampWindow::Hamming, tomoRampWindow::Hann}) {
    for (double cutoff : {1.0, 0.5}) {
      fanbeamtest::RunSettings run = FanRun(FanChannels, 0, 0.0, 360.0, 120.0, 128);
      run.Options.RampWindow = window;
      run.Options.RampCutoff = cutoff;
      const double mean = FanDiskMean(kind, run, 90.0, 75.0);
      EXPECT_NEAR(mean, 1.0, 0.005) << tomoRampWindowName(window) << ", cut-off " << cutoff;
    }
  }
}

// Distance over which a profile falls from 0.9 to 0.1 across the first edge
// beyond `from`, by linear interpolation between samples `step` apart.
double FallWidth(const std::vector<double>& profile, int from, double step) {
  auto crossing = [&](double level) {
    for (std::size_t i = static_cast<std::size_t>(from); i + 1 < profile.size(); ++i)
      if (profile[i] >= level && profile[i + 1] < level)
        return (i + (profile[i] - level) / (profile[i] - profile[i + 1])) * step;
    return std::nan("");
  };
  return crossing(0.1) - crossing(0.9);
}

// Ram-Lak passes more of the high frequencies than Hann at the same cut-off:
// the edge of a disk or ball falls over a shorter distance.  `edgeWidth`
// reconstructs it with a window and a cut-off and measures its fall.
void ExpectRamLakSharperThanHann(const std::function<double(tomoRampWindow, double)>& edgeWidth) {
  for (double cutoff : {1.0, 0.5}) {
    const double ramLak = edgeWidth(tomoRampWindow::RamLak, cutoff);
    const double hann = edgeWidth(tomoRampWindow::Hann, cutoff);
    std::printf("cut-off %.1f: edge width Ram-Lak %.3f, Hann %.3f\n", cutoff, ramLak, hann);
    EXPECT_LT(ramLak, 0.8 * hann) << "cut-off " << cutoff;
  }
}

TEST_P(FanBeamOption, RamLakGivesASharperEdgeThanHann) {
  const FanKind kind = GetParam();
  ExpectRamLakSharperThanHann([kind](tomoRampWindow window, double cutoff) {
    // 0.3125 pixels over +-80: three per detector channel at the axis.
    fanbeamtest::RunSettings run = FanRun(FanChannels, 0, 0.0, 360.0, 80.0, 512);
    run.Options.RampWindow = window;
    run.Options.RampCutoff = cutoff;
    const std::vector<float> image = FanReconstruct(kind, run, tomoPhantom::UniformDisk(60.0, 1.0));
    EXPECT_EQ(image.size(), 512u * 512u);
    if (image.size() != 512u * 512u) return std::nan("");
    // Along the row through the centre (mean of the two rows either side of y = 0).
    std::vector<double> profile(512);
    for (int i = 0; i < 512; ++i) profile[i] = 0.5 * (image[255 * 512 + i] + image[256 * 512 + i]);
    return FallWidth(profile, 256, 160.0 / 512);
  });
}

// Options that do not apply to the scan (short-scan weights on a full turn,
// offset weights on a centred detector, the Hamming window over the whole
// band) give the default result bit for bit.
TEST_P(FanBeamOption, OptionsThatDoNotApplyChangeNothing) {
  const FanKind kind = GetParam();
  fanbeamtest::RunSettings run = FanRun(FanChannels, 3, 11.0, 360.0, 120.0, 96);
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(FanHead);
  const std::vector<float> plain = FanReconstruct(kind, run, head);
  run.Options.ShortScanWeighting = true;
  run.Options.RampWindow = tomoRampWindow::Hamming;
  run.Options.RampCutoff = 1.0;
  EXPECT_EQ(FanReconstruct(kind, run, head), plain);
  run.ChannelOffset = 0.0f;
  run.Geometry.channelOffset = 0;
  const std::vector<float> centred = FanReconstruct(kind, run, head);
  run.Options.OffsetDetectorWeighting = true;
  EXPECT_EQ(FanReconstruct(kind, run, head), centred);
}

INSTANTIATE_TEST_SUITE_P(Filters, FanBeamOption, BothFanFilters, FanName);

// Both fan-beam filters share the weights and windows: they agree for every
// option as they do by default.
TEST(FanBeamOptions, FastAndCTFiltersAgree) {
  struct Case {
    const char* Name;
    int Offset;
    double Range;
    tomoRampWindow Window;
    double Cutoff;
    bool AnyRange = false;
  };
  const Case cases[] = {{"short scan", 0, -217.0, tomoRampWindow::Hamming, 1.0},
                        {"shifted detector", 40, 360.0, tomoRampWindow::RamLak, 1.0},
                        {"both", -16, 217.0, tomoRampWindow::Cosine, 0.8},
                        {"window", 0, 360.0, tomoRampWindow::SheppLogan, 0.4},
                        {"hann", 0, 360.0, tomoRampWindow::Hann, 0.7},
                        {"too short, reconstructed anyway", 0, 160.0, tomoRampWindow::RamLak, 1.0, true}};
  for (const Case& c : cases) {
    fanbeamtest::RunSettings run = FanRun(FanChannels, c.Offset, 25.0, c.Range, 120.0, 96);
    run.Options = Weighted();
    run.Options.RampWindow = c.Window;
    run.Options.RampCutoff = c.Cutoff;
    run.Options.ReconstructShortRange = c.AnyRange;
    const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(FanHead);
    const std::vector<float> fast = FanReconstruct(FanKind::Fast, run, head);
    const std::vector<float> ct = FanReconstruct(FanKind::CT, run, head);
    ASSERT_GT(fanbeamtest::MaxAbs(ct), 0.5) << c.Name;
    EXPECT_LT(fanbeamtest::MaxAbsDifference(fast, ct), 1e-5 * fanbeamtest::MaxAbs(ct)) << c.Name;
  }
}

struct RefusalCase {
  const char* Name;
  void (*Change)(fanbeamtest::RunSettings&, conebeam::Scan&, tomoScanOptions&);
  std::vector<std::string> Expected;  // parts of the message
};

const RefusalCase RefusalCases[] = {
    {"TooShort",
     [](fanbeamtest::RunSettings& f, conebeam::Scan& c, tomoScanOptions& o) {
       o.ShortScanWeighting = true;
       f.Geometry.endAngleDeg = f.Geometry.startAngleDeg + 181.0;
       c.EndAngle = c.StartAngle - 181.0;
     },
     {"181.00 degrees", "shorter than", "fan angle"}},
    {"CutoffZero",
     [](fanbeamtest::RunSettings&, conebeam::Scan&, tomoScanOptions& o) { o.RampCutoff = 0.0; },
     {"cut-off", "(0, 1]"}},
    {"CutoffAboveOne",
     [](fanbeamtest::RunSettings&, conebeam::Scan&, tomoScanOptions& o) { o.RampCutoff = 1.5; },
     {"cut-off", "(0, 1]"}},
    {"UnknownWindow",
     [](fanbeamtest::RunSettings&, conebeam::Scan&, tomoScanOptions& o) { o.UnknownRampWindow = "parzen"; },
     {"unknown ramp window 'parzen'", "ram-lak, shepp-logan, cosine, hamming, hann"}},
    {"DetectorMissesTheAxis",
     [](fanbeamtest::RunSettings& f, conebeam::Scan& c, tomoScanOptions& o) {
       o.OffsetDetectorWeighting = true;
       f.ChannelOffset = 8.0f;
       f.Geometry.channelOffset = 8;
       c.ColumnOffset = 8.5f;
     },
     {"does not reach the rotation axis"}},
};

using RefusalParameter = std::tuple<int, RefusalCase>;  // 0, 1 fan fast, CT; 2, 3 cone fast, CT

std::string RefusalName(const ::testing::TestParamInfo<RefusalParameter>& info) {
  static const char* const kinds[] = {"FanFast", "FanCT", "ConeFast", "ConeCT"};
  return std::string(kinds[std::get<0>(info.param)]) + "_" + std::get<1>(info.param).Name;
}

class ScanOptionRefusal : public ::testing::TestWithParam<RefusalParameter> {};

// A bad setting fails the run with its reason and no output; the same filter
// object reconstructs normally afterwards.
TEST_P(ScanOptionRefusal, SaysWhyLeavesNoOutputAndTheNextRunWorks) {
  const int kind = std::get<0>(GetParam());
  const RefusalCase& c = std::get<1>(GetParam());
  fanbeamtest::RunSettings fan = FanRun(16, 0, 0.0, 360.0, 10.0, 8);
  conebeam::Scan cone;
  cone.Columns = 16;
  cone.Rows = 8;
  cone.Projections = 12;
  cone.Width = cone.Height = 8;
  cone.Slices = 2;
  tomoScanOptions options;
  c.Change(fan, cone, options);
  std::vector<std::string> messages;
  bool ok = true;
  std::size_t output = 0;
  if (kind < 2) {
    fan.Geometry.projections = 12;
    const std::vector<float> sinogram(16 * 12, 1.0f);
    fanbeamtest::Harness harness(kind == 0 ? FanKind::Fast : FanKind::CT);
    fanbeamtest::RunSettings bad = fan;
    bad.Options = options;
    const fanbeamtest::Result refused = harness.Execute(bad, sinogram.data(), 10);
    ok = refused.Ok;
    messages = refused.Reports;
    output = refused.Volume.size();
    const fanbeamtest::Result next = harness.Execute(FanRun(16, 0, 0.0, 360.0, 10.0, 8), sinogram.data(), 10);
    EXPECT_TRUE(next.Ok);
    EXPECT_EQ(next.Volume.size(), 64u);
  } else {
    const conebeam::FilterKind coneKind = kind == 2 ? conebeam::FilterKind::Fast : conebeam::FilterKind::CT;
    const std::vector<float> projections(16 * 8 * 12, 1.0f);
    conebeam::RunOptions run;
    run.Weighting = options;
    const conebeam::RunResult refused = conebeam::Run(coneKind, cone, projections, run);
    ok = refused.Succeeded;
    messages = refused.Messages;
    output = refused.OutputAllocated ? refused.Volume.size() : 0;
    conebeam::Scan good;
    good.Columns = 16;
    good.Rows = 8;
    good.Projections = 12;
    good.Width = good.Height = 8;
    good.Slices = 2;
    EXPECT_TRUE(conebeam::Run(coneKind, good, projections).Succeeded);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(output, 0u);
  ASSERT_EQ(messages.size(), 1u);
  for (const std::string& part : c.Expected)
    EXPECT_NE(messages[0].find(part), std::string::npos) << messages[0];
}

INSTANTIATE_TEST_SUITE_P(Settings, ScanOptionRefusal,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::ValuesIn(RefusalCases)),
                         RefusalName);

// --------------------------------------------------------------- cone beam

using ConeKind = conebeam::FilterKind;
const auto BothConeFilters = ::testing::Values(ConeKind::Fast, ConeKind::CT);

std::string ConeName(const ::testing::TestParamInfo<ConeKind>& info) { return conebeam::Name(info.param); }

// `columns` x 32 rows of the common pitch, the central ray `offset` columns
// off the middle, one-degree steps over `range` from `start`; 96 x 96 x 8
// voxels over [-halfWidth, halfWidth]^2 x [-4, 4] around the orbit plane.
conebeam::Scan ConeScan(int columns, float offset, double start, double range, double halfWidth) {
  conebeam::Scan scan;
  scan.Columns = columns;
  scan.Rows = 32;
  scan.Projections = static_cast<int>(std::lround(std::fabs(range)));
  scan.StartAngle = start;
  scan.EndAngle = start + range;
  scan.SourceToCenter = SourceToCenter;
  scan.SourceToDetector = SourceToDetector;
  scan.DetectorWidth = columns * Pitch;
  scan.DetectorHeight = 32 * Pitch;
  scan.ColumnOffset = offset;
  scan.Width = scan.Height = 96;
  scan.Slices = 8;
  scan.Fov[0] = scan.Fov[2] = -halfWidth;
  scan.Fov[1] = scan.Fov[3] = halfWidth;
  scan.Fov[4] = -4.0;
  scan.Fov[5] = 4.0;
  return scan;
}

std::vector<float> ConeReconstruct(ConeKind kind, const conebeam::Scan& scan,
                                   const tomoPhantom::Phantom3D& phantom,
                                   const tomoScanOptions& options = tomoScanOptions()) {
  conebeam::RunOptions run;
  run.Weighting = options;
  const conebeam::RunResult result = conebeam::Run(kind, scan, scan.Project(phantom), run);
  EXPECT_TRUE(result.Succeeded) << (result.Messages.empty() ? "" : result.Messages.front());
  return result.Volume;
}

double ConeHeadError(ConeKind kind, const conebeam::Scan& scan, double radius,
                     const tomoScanOptions& options = tomoScanOptions()) {
  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(radius);
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(kind));
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 3);
  return Metrics::MeanAbsoluteError(ConeReconstruct(kind, scan, head, options), truth,
                                    Mask::Cylinder(grid, 0.95 * radius));
}

double ConeBallMean(ConeKind kind, const conebeam::Scan& scan, const tomoScanOptions& options) {
  const std::vector<float> volume = ConeReconstruct(kind, scan, tomoPhantom::UniformBall(90.0, 1.0), options);
  return Metrics::Mean(volume, Mask::Cylinder(scan.Grid(conebeam::RowOrderOf(kind)), 75.0));
}

// 256 centred columns see 116.7 around the axis, as the fan-beam detector.
const int ConeColumns = 256;
const double ConeHead = 100.0;

struct ConeShortCase {
  const char* Name;
  double Start;
  double Direction;
  float Offset;
};

class ConeShortScan : public ::testing::TestWithParam<std::tuple<ConeKind, ConeShortCase>> {};

std::string ConeShortName(const ::testing::TestParamInfo<std::tuple<ConeKind, ConeShortCase>>& info) {
  return std::string(conebeam::Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
}

// The cone-beam short scan (each column weighted by its in-plane fan angle)
// within 1.5 times the full scan's error around the orbit plane; a uniform
// ball's density within 1 %.
TEST_P(ConeShortScan, ReconstructsLikeTheFullScan) {
  const ConeKind kind = std::get<0>(GetParam());
  const ConeShortCase& c = std::get<1>(GetParam());
  const double fullError = ConeHeadError(kind, ConeScan(ConeColumns, 0.0f, 0.0, 360.0, 120.0), ConeHead);
  const conebeam::Scan shortScan =
      ConeScan(ConeColumns, c.Offset, c.Start, c.Direction * ShortScanDegrees(ConeColumns), 120.0);
  const double shortError = ConeHeadError(kind, shortScan, ConeHead, Weighted());
  const double ball = ConeBallMean(kind, shortScan, Weighted());
  std::printf("%s: error %.5f, full scan %.5f, ball mean %.5f\n", c.Name, shortError, fullError, ball);
  EXPECT_LT(shortError, 1.5 * fullError);
  EXPECT_NEAR(ball, 1.0, 0.01);
  EXPECT_GT(ConeHeadError(kind, shortScan, ConeHead), 3.0 * fullError);
}

// The shifted detector (15.5 columns) still sees the head from both sides:
// 500 sin(atan((128 - 15.5) 1.875 / 1000)) = 103.4 on its short side.
INSTANTIATE_TEST_SUITE_P(
    Scans, ConeShortScan,
    ::testing::Combine(BothConeFilters,
                       ::testing::Values(ConeShortCase{"Centred", 30.0, 1.0, 0.0f},
                                         ConeShortCase{"CentredTurningBack", 200.0, -1.0, 0.0f},
                                         ConeShortCase{"Shifted", -75.0, 1.0, 15.5f},
                                         ConeShortCase{"ShiftedTurningBack", 123.0, -1.0, -15.5f})),
    ConeShortName);

class ConeBeamOption : public ::testing::TestWithParam<ConeKind> {};

// A head 1.6 times wider than the centred detector of 64 columns sees
// (500 sin(atan(60 / 1000)) = 29.9): the head of scale 53 reaches 48.8.  The
// detector shifted by 25.5 columns either way reaches
// 500 sin(atan(57.5 * 1.875 / 1000)) = 53.6 on its far side and reconstructs
// the head within 1.5 times the error of a centred detector of 115 columns.
TEST_P(ConeBeamOption, ShiftedDetectorSeesAHeadWiderThanTheCentredDetector) {
  const ConeKind kind = GetParam();
  const double radius = 53.0;
  ASSERT_GT(0.92 * radius, 1.6 * SourceToCenter * std::sin(std::atan(32 * Pitch / SourceToDetector)));
  const double centredError = ConeHeadError(kind, ConeScan(115, 0.0f, 0.0, 360.0, 56.0), radius);
  for (double direction : {1.0, -1.0}) {
    for (float offset : {25.5f, -25.5f}) {
      const double error =
          ConeHeadError(kind, ConeScan(64, offset, 17.0, direction * 360.0, 56.0), radius, Weighted());
      std::printf("offset %.1f, direction %+.0f: error %.5f, centred full detector %.5f\n", offset, direction,
                  error, centredError);
      EXPECT_LT(error, 1.5 * centredError) << "offset " << offset << ", direction " << direction;
    }
  }
}

// Every window, over the whole band and over half of it, keeps a uniform
// ball's density within 0.5 %.
TEST_P(ConeBeamOption, EveryWindowKeepsTheDensity) {
  const ConeKind kind = GetParam();
  for (tomoRampWindow window : {tomoRampWindow::RamLak, tomoRampWindow::SheppLogan, tomoRampWindow::Cosine,
                                tomoRampWindow::Hamming, tomoRampWindow::Hann}) {
    for (double cutoff : {1.0, 0.5}) {
      tomoScanOptions options;
      options.RampWindow = window;
      options.RampCutoff = cutoff;
      const double mean = ConeBallMean(kind, ConeScan(ConeColumns, 0.0f, 0.0, 360.0, 120.0), options);
      EXPECT_NEAR(mean, 1.0, 0.005) << tomoRampWindowName(window) << ", cut-off " << cutoff;
    }
  }
}

// As in fan beam, in the slices next to the orbit plane.
TEST_P(ConeBeamOption, RamLakGivesASharperEdgeThanHann) {
  const ConeKind kind = GetParam();
  ExpectRamLakSharperThanHann([kind](tomoRampWindow window, double cutoff) {
    // 0.625 per voxel over +-80: three voxels for two detector columns at the axis.
    conebeam::Scan scan = ConeScan(ConeColumns, 0.0f, 0.0, 360.0, 80.0);
    scan.Width = scan.Height = 256;
    scan.Slices = 2;
    scan.Fov[4] = -1.0;
    scan.Fov[5] = 1.0;
    tomoScanOptions options;
    options.RampWindow = window;
    options.RampCutoff = cutoff;
    const std::vector<float> volume =
        ConeReconstruct(kind, scan, tomoPhantom::UniformBall(60.0, 1.0), options);
    EXPECT_EQ(volume.size(), 2u * 256u * 256u);
    if (volume.size() != 2u * 256u * 256u) return std::nan("");
    // Along x through the axis: the mean of the two rows either side of y = 0 in both slices.
    std::vector<double> profile(256);
    for (int i = 0; i < 256; ++i)
      for (int slice = 0; slice < 2; ++slice)
        profile[i] += 0.25 * (volume[(slice * 256 + 127) * 256 + i] + volume[(slice * 256 + 128) * 256 + i]);
    return FallWidth(profile, 128, 160.0 / 256);
  });
}

// Options that do not apply to a full turn on a centred detector give the
// default result bit for bit.
TEST_P(ConeBeamOption, OptionsThatDoNotApplyChangeNothing) {
  const ConeKind kind = GetParam();
  const conebeam::Scan scan = ConeScan(96, 0.0f, 11.0, 360.0, 80.0);
  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(60.0);
  const std::vector<float> plain = ConeReconstruct(kind, scan, head);
  tomoScanOptions options = Weighted();
  options.RampWindow = tomoRampWindow::Hamming;
  options.RampCutoff = 1.0;
  EXPECT_EQ(ConeReconstruct(kind, scan, head, options), plain);
}

INSTANTIATE_TEST_SUITE_P(Filters, ConeBeamOption, BothConeFilters, ConeName);

// Both cone-beam filters share the weights and windows: they agree for every
// option, once the fast filter's rows are flipped.
TEST(ConeBeamOptions, FastAndCTFiltersAgree) {
  struct Case {
    const char* Name;
    float Offset;
    double Range;
    tomoRampWindow Window;
    double Cutoff;
    bool AnyRange = false;
  };
  const Case cases[] = {{"short scan", 0.0f, -217.0, tomoRampWindow::Hamming, 1.0},
                        {"shifted detector", 30.25f, 360.0, tomoRampWindow::RamLak, 1.0},
                        {"both", -15.5f, 217.0, tomoRampWindow::Cosine, 0.8},
                        {"window", 0.0f, 360.0, tomoRampWindow::SheppLogan, 0.4},
                        {"hann", 0.0f, 360.0, tomoRampWindow::Hann, 0.7},
                        {"too short, reconstructed anyway", 0.0f, 160.0, tomoRampWindow::RamLak, 1.0, true}};
  for (const Case& c : cases) {
    conebeam::Scan scan = ConeScan(ConeColumns, c.Offset, 25.0, c.Range, 120.0);
    scan.Width = scan.Height = 48;
    scan.Slices = 4;
    tomoScanOptions options = Weighted();
    options.RampWindow = c.Window;
    options.RampCutoff = c.Cutoff;
    options.ReconstructShortRange = c.AnyRange;
    const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(ConeHead);
    const std::vector<float> fast =
        conebeam::FlipRows(ConeReconstruct(ConeKind::Fast, scan, head, options), scan.Width, scan.Height);
    const std::vector<float> ct = ConeReconstruct(ConeKind::CT, scan, head, options);
    ASSERT_GT(fanbeamtest::MaxAbs(ct), 0.5) << c.Name;
    // The two engines place the projections with their own single-precision
    // matrices: measured differences of 0.6e-5 to 1.5e-5 of the peak here,
    // 0.7e-5 to 1.2e-5 for the same scans without options.  A weight or a
    // widening applied by one filter only would differ by a tenth of it.
    EXPECT_LT(fanbeamtest::MaxAbsDifference(fast, ct), 3e-5 * fanbeamtest::MaxAbs(ct)) << c.Name;
  }
}
}  // namespace
