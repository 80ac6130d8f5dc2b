// The processor engine of both fan-beam filters against the layered GPU
// engine: the same slices to float rounding (1e-5 of the peak) over sizes,
// sampling, shifted detectors, short scans, ramp windows and scans whose
// projections each have their own geometry; the same slices bit for bit on
// any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"
#include "tomoFanBeamTestSupport.h"
#include "../tomoNativeThreadsScope.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace fanbeamtest;

namespace {
struct NativeCase {
  const char* Name;
  int Channels, Projections, Slices;
  int Width, Height;
  int InterpolationType;
  float ChannelOffset;
  double EndAngle;
  bool ShortScan, OffsetDetector;
  tomoRampWindow Window;
  double Cutoff;
};

std::string CaseName(const ::testing::TestParamInfo<NativeCase>& info) { return info.param.Name; }

RunSettings SettingsOf(const NativeCase& c, tomoGpuEngineKind engine) {
  // Nearer the source than this field of view, the GPU's own
  // single-precision coordinates differ from the processor's by more than the
  // bound.
  RunSettings run = EngineTableSettings(c.Channels, c.Projections, c.EndAngle, c.Slices, c.Width, c.Height,
                                        c.InterpolationType);
  run.ChannelOffset = c.ChannelOffset;
  run.Geometry.channelOffset = static_cast<int>(c.ChannelOffset);
  run.Engine = engine;
  run.Options.ShortScanWeighting = c.ShortScan;
  run.Options.OffsetDetectorWeighting = c.OffsetDetector;
  run.Options.RampWindow = c.Window;
  run.Options.RampCutoff = c.Cutoff;
  return run;
}

const NativeCase NativeCases[] = {
    // Odd sizes everywhere and a last, partial group of projections.
    {"OddSizes", 37, 23, 3, 15, 11, 2, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0},
    {"NonSquareSlices", 48, 30, 4, 40, 24, 2, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0},
    {"NearestSamplingAndShift", 40, 26, 2, 20, 30, 0, 3.0f, 360.0, false, false, tomoRampWindow::Hamming,
     1.0},
    {"ShortScan", 64, 60, 2, 32, 32, 2, 0.0f, 260.0, true, false, tomoRampWindow::Hamming, 1.0},
    {"OffsetDetector", 64, 70, 2, 32, 32, 2, 9.0f, 360.0, false, true, tomoRampWindow::Hamming, 1.0},
    {"HannWindowCutOff", 48, 40, 2, 24, 24, 2, 0.0f, 360.0, false, false, tomoRampWindow::Hann, 0.6},
    // Many slices and groups: several passes of waiting groups.
    {"ManySlices", 64, 100, 40, 33, 17, 2, 0.0f, 360.0, false, false, tomoRampWindow::RamLak, 1.0},
};

class FanBeamNative : public ::testing::TestWithParam<NativeCase> {};
}  // namespace

TEST_P(FanBeamNative, MatchesTheLayeredEngineWithinFloatRounding) {
  const NativeCase& c = GetParam();
  const RunSettings layeredRun = SettingsOf(c, tomoGpuEngineKind::Layered);
  const RunSettings nativeRun = SettingsOf(c, tomoGpuEngineKind::Native);
  const std::vector<float> sinograms = ScaledHeadSinograms(layeredRun);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const Result layered = Reconstruct(kind, layeredRun, sinograms);
    const Result native = Reconstruct(kind, nativeRun, sinograms);
    ASSERT_TRUE(layered.Ok && native.Ok) << Name(kind);
    ASSERT_EQ(native.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_EQ(native.Volume.size(), layered.Volume.size());
    const double peak = MaxAbs(layered.Volume);
    ASSERT_GT(peak, 0.0) << Name(kind);
    EXPECT_LE(MaxAbsDifference(native.Volume, layered.Volume), 1e-5 * peak)
        << Name(kind) << ": peak " << peak;
    EXPECT_EQ(native.Progress, layered.Progress) << Name(kind);
    EXPECT_TRUE(native.Reports.empty()) << Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FanBeamNative, ::testing::ValuesIn(NativeCases), CaseName);

TEST(FanBeamNativeThreads, TheSlicesAreTheSameBitForBitOnAnyThreadCount) {
  const NativeCase& c = NativeCases[6];
  const RunSettings run = SettingsOf(c, tomoGpuEngineKind::Native);
  const std::vector<float> sinograms = ScaledHeadSinograms(run);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    Result one;
    {
      NativeThreads threads(1);
      one = Reconstruct(kind, run, sinograms);
    }
    ASSERT_TRUE(one.Ok);
    ASSERT_GT(MaxAbs(one.Volume), 0.0);
    for (const int count : {2, 15}) {
      NativeThreads threads(count);
      const Result several = Reconstruct(kind, run, sinograms);
      ASSERT_TRUE(several.Ok);
      ASSERT_EQ(several.Volume.size(), one.Volume.size());
      EXPECT_EQ(std::memcmp(several.Volume.data(), one.Volume.data(), one.Volume.size() * sizeof(float)), 0)
          << Name(kind) << ", " << count << " threads";
    }
  }
}

namespace {
// A fan-beam scan of per-projection angles, channel offsets and source
// offsets (the filters then hand both engines one texture matrix per
// projection).
struct OrbitCase {
  const char* Name;
  int Channels, Slices, Width, Height, InterpolationType;
  bool ShortScan;
  // Angles: Steps of StepDegrees from StartDegrees, each moved by up to
  // Jitter degrees, the steps in Missing left out; channel and source
  // offsets drawn within these amplitudes.
  int Steps;
  double StartDegrees, StepDegrees, Jitter;
  std::vector<int> Missing;
  double ChannelOffset, SourceOffset;
  // A shift of every projection's detector, in channels, added to its
  // offset; and offset-detector weights.
  double ChannelShift = 0.0;
  bool OffsetDetector = false;
};

std::string OrbitCaseName(const ::testing::TestParamInfo<OrbitCase>& info) { return info.param.Name; }

RunSettings SettingsOf(const OrbitCase& c, tomoGpuEngineKind engine) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> angles, channelOffsets, sourceOffsets;
  for (int p = 0; p < c.Steps; ++p) {
    const double angle = c.StartDegrees + p * c.StepDegrees + c.Jitter * unit(random);
    const double channel = c.ChannelShift + c.ChannelOffset * unit(random),
                 source = c.SourceOffset * unit(random);
    if (std::find(c.Missing.begin(), c.Missing.end(), p) != c.Missing.end()) continue;
    angles.push_back(angle);
    channelOffsets.push_back(channel);
    sourceOffsets.push_back(source);
  }
  RunSettings run;
  run.Geometry.projections = static_cast<int>(angles.size());
  run.Geometry.channels = c.Channels;
  run.Geometry.sourceToCenter = 100.0;
  run.Geometry.sourceToDetector = 200.0;
  run.Geometry.detectorWidth = 260.0;
  run.Slices = c.Slices;
  run.Width = c.Width;
  run.Height = c.Height;
  // 100 from the source, as the circular cases.
  run.Fov[0] = -50.0;
  run.Fov[1] = 50.0;
  run.Fov[2] = -40.0;
  run.Fov[3] = 45.0;
  run.InterpolationType = c.InterpolationType;
  run.Engine = engine;
  run.Options.ShortScanWeighting = c.ShortScan;
  run.Options.OffsetDetectorWeighting = c.OffsetDetector;
  tomoFanBeamGeometry base;
  base.Channels = c.Channels;
  base.Projections = run.Geometry.projections;
  base.SourceToCenter = 100.0f;
  base.SourceToDetector = 200.0f;
  base.DetectorWidth = 260.0f;
  std::string problem;
  run.Orbit = tomoConeBeamOrbit::FanBeam(base, angles, channelOffsets, sourceOffsets, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  return run;
}

// Each slice its own sinogram (the head's line integrals along each
// projection's rays, scaled per slice).
std::vector<float> SinogramsOf(const OrbitCase& c, const tomoConeBeamOrbit& orbit) {
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(45.0);
  std::vector<float> one;
  for (int p = 0; p < orbit.Projections(); ++p) {
    const tomoProjectionFrame& f = orbit.Frame(p);
    for (int i = 0; i < orbit.Columns(); ++i) {
      const std::array<double, 3> pixel = f.PixelCentre(i, 0);
      one.push_back(static_cast<float>(head.RayIntegral({f.Source[0], f.Source[1]}, {pixel[0], pixel[1]})));
    }
  }
  std::vector<float> all;
  for (int s = 0; s < c.Slices; ++s)
    for (float v : one) all.push_back(v * static_cast<float>(1.0 + 0.25 * (s % 7)));
  return all;
}

const OrbitCase OrbitCases[] = {
    // Jittered angles, three projections missing in a row, offsets of the
    // channels and the source; a last partial group.
    {"JitteredAnglesWithGapsAndOffsets",
     64,
     2,
     32,
     30,
     2,
     false,
     90,
     0.0,
     4.0,
     0.6,
     {10, 50, 51, 52},
     1.5,
     1.0},
    {"NearestSampling", 48, 2, 24, 20, 0, false, 60, 3.0, 6.0, 0.4, {7}, 2.5, 0.5},
    // A short arc of uneven angles with its redundancy weights.
    {"ShortScanOfUnevenAngles", 64, 2, 32, 32, 2, true, 66, 10.0, 4.0, 0.5, {20}, 1.0, 0.8},
    // Many slices: several passes of waiting groups.
    {"ManySlices", 48, 30, 25, 19, 2, false, 100, 0.0, 3.6, 0.5, {33, 34}, 1.0, 1.0},
    // A detector shifted far off the central ray by a varying amount, with
    // offset-detector weights: widened rows, every projection's own edges.
    {"ShiftedDetectorWithOffsetWeights",
     64,
     2,
     32,
     30,
     2,
     false,
     90,
     0.0,
     4.0,
     0.5,
     {10},
     3.0,
     0.5,
     14.0,
     true},
};

class FanBeamNativeOrbit : public ::testing::TestWithParam<OrbitCase> {};
}  // namespace

TEST_P(FanBeamNativeOrbit, MatchesTheLayeredEngineWithinFloatRounding) {
  const OrbitCase& c = GetParam();
  const RunSettings layeredRun = SettingsOf(c, tomoGpuEngineKind::Layered);
  const RunSettings nativeRun = SettingsOf(c, tomoGpuEngineKind::Native);
  ASSERT_FALSE(layeredRun.Orbit.Empty());
  ASSERT_FALSE(layeredRun.Orbit.Regular());
  const std::vector<float> sinograms = SinogramsOf(c, layeredRun.Orbit);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const Result layered = Reconstruct(kind, layeredRun, sinograms);
    const Result native = Reconstruct(kind, nativeRun, sinograms);
    ASSERT_TRUE(layered.Ok && native.Ok)
        << Name(kind) << ": " << (layered.Reports.empty() ? "" : layered.Reports.front())
        << (native.Reports.empty() ? "" : native.Reports.front());
    ASSERT_EQ(native.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_EQ(native.Volume.size(), layered.Volume.size());
    const double peak = MaxAbs(layered.Volume);
    // The head (densities about 1 inside the skull), not zeros.
    ASSERT_GT(peak, 0.5) << Name(kind);
    const double difference = MaxAbsDifference(native.Volume, layered.Volume);
    std::cout << Name(kind) << ": largest difference " << difference / peak << " of the peak\n";
    EXPECT_LE(difference, 1e-5 * peak) << Name(kind) << ": peak " << peak;
    EXPECT_EQ(native.Progress, layered.Progress) << Name(kind);
    EXPECT_TRUE(native.Reports.empty()) << Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FanBeamNativeOrbit, ::testing::ValuesIn(OrbitCases), OrbitCaseName);

TEST(FanBeamNativeOrbitThreads, TheSlicesAreTheSameBitForBitOnAnyThreadCount) {
  const OrbitCase& c = OrbitCases[3];
  const RunSettings run = SettingsOf(c, tomoGpuEngineKind::Native);
  const std::vector<float> sinograms = SinogramsOf(c, run.Orbit);
  Result one;
  {
    NativeThreads threads(1);
    one = Reconstruct(FilterKind::CT, run, sinograms);
  }
  ASSERT_TRUE(one.Ok);
  ASSERT_GT(MaxAbs(one.Volume), 0.5);
  NativeThreads threads(15);
  const Result several = Reconstruct(FilterKind::CT, run, sinograms);
  ASSERT_TRUE(several.Ok);
  ASSERT_EQ(several.Volume.size(), one.Volume.size());
  EXPECT_EQ(std::memcmp(several.Volume.data(), one.Volume.data(), one.Volume.size() * sizeof(float)), 0);
}

// Near the source (the field of view reaches within 8 of it here), against a
// double-precision evaluation of one pass: the processor engine is at least
// as close as the layered engine, whose coordinates the rasteriser
// interpolates in single precision.
TEST(FanBeamNativeBackProjector, NearTheSourceAtLeastAsCloseToTheDoubleReferenceAsTheGpu) {
  const int channels = 48, width = 40, height = 32, angleNum = 70;
  const double r = 100.0, d = 180.0, detectorWidth = 150.0, start = 20.0, end = 380.0;
  double fov[4] = {-70.0, 60.0, -45.0, 55.0};
  std::vector<float> rows(7 * channels);
  for (int k = 0; k < 7; ++k)
    for (int i = 0; i < channels; ++i)
      rows[k * channels + i] = std::sin(0.3f * i + k) + (i > channels / 2 ? 2.0f : 0.0f);
  const float angle = 33.0f;
  const double dtheta = static_cast<float>(end - start) / static_cast<float>(angleNum);
  std::vector<std::vector<double>> used;
  std::vector<double> angles;
  for (int k = 0; k < 7; ++k) {
    used.emplace_back(rows.begin() + k * channels, rows.begin() + (k + 1) * channels);
    angles.push_back(angle + k * dtheta);
  }
  const std::vector<double> reference =
      BackprojectOnCpu(used, angles, r, d, detectorWidth, fov, width, height, true);
  double peak = 0.0;
  for (double v : reference) peak = std::max(peak, std::fabs(v));

  double error[2] = {};
  const tomoGpuEngineKind engines[2] = {tomoGpuEngineKind::Layered, tomoGpuEngineKind::Native};
  for (int e = 0; e < 2; ++e) {
    tomo2DBackProjectionUsingGPU* bp = new tomo2DBackProjectionUsingGPU();
    bp->SetParameter(channels, angleNum, 2, start, end, r, d, detectorWidth, fov, 2, width, height);
    bp->SetEngine(engines[e]);
    ASSERT_TRUE(bp->CreateTexture());
    bp->InputProjectionData(rows.data());
    bp->Rotate(angle);
    bp->Draw(1);
    std::vector<float> image(static_cast<std::size_t>(width) * height);
    bp->ReadResult(1, image.data());
    bp->Delete();
    for (std::size_t i = 0; i < image.size(); ++i)
      error[e] = std::max(error[e], std::fabs(image[i] - reference[i]));
  }
  EXPECT_GT(peak, 0.0);
  EXPECT_LE(error[1], 1e-5 * peak);
  EXPECT_LE(error[1], error[0]) << "layered " << error[0] / peak << ", native " << error[1] / peak
                                << " of the peak";
}
