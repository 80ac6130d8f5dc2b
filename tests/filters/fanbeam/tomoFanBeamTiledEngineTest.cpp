// The tiled engine of both fan-beam filters against the layered engine: the
// same slices to float rounding (1e-5 of the peak) over sizes, sampling,
// shifted detectors, short scans, many slices and an irregular orbit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamTestSupport.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace fanbeamtest;

namespace {
struct TiledCase {
  const char* Name;
  int Channels, Projections, Slices;
  int Width, Height;
  int InterpolationType;
  float ChannelOffset;
  double EndAngle;
  bool ShortScan, OffsetDetector;
  // Every projection its own angle, channel offset and source offset.
  bool Irregular;
};

std::string CaseName(const ::testing::TestParamInfo<TiledCase>& info) { return info.param.Name; }

RunSettings SettingsOf(const TiledCase& c, tomoGpuEngineKind engine) {
  RunSettings run = EngineTableSettings(c.Channels, c.Projections, c.EndAngle, c.Slices, c.Width, c.Height,
                                        c.InterpolationType);
  // An irregular orbit carries the shift in its own channel offsets.
  run.ChannelOffset = c.Irregular ? 0.0f : c.ChannelOffset;
  run.Geometry.channelOffset = static_cast<int>(c.ChannelOffset);
  run.Engine = engine;
  run.Options.ShortScanWeighting = c.ShortScan;
  run.Options.OffsetDetectorWeighting = c.OffsetDetector;
  if (c.Irregular) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> angles, channelOffsets, sourceOffsets;
    const double step = c.EndAngle / c.Projections;
    for (int p = 0; p < c.Projections; ++p) {
      angles.push_back(p * step + 0.4 * step * unit(random));
      channelOffsets.push_back(c.ChannelOffset + 1.5 * unit(random));
      sourceOffsets.push_back(unit(random));
    }
    std::string problem;
    run.Orbit =
        tomoConeBeamOrbit::FanBeam(LibraryGeometry(run), angles, channelOffsets, sourceOffsets, problem);
    EXPECT_TRUE(problem.empty()) << problem;
  }
  return run;
}

const TiledCase TiledCases[] = {
    {"OddSizes", 37, 23, 3, 15, 11, 2, 0.0f, 360.0, false, false, false},
    {"NonSquareSlices", 48, 30, 4, 40, 24, 2, 0.0f, 360.0, false, false, false},
    {"NearestSamplingAndShift", 40, 26, 2, 20, 30, 0, 3.0f, 360.0, false, false, false},
    {"ShortScan", 64, 60, 2, 32, 32, 2, 0.0f, 260.0, true, false, false},
    {"OffsetDetector", 64, 70, 2, 32, 32, 2, 9.0f, 360.0, false, true, false},
    // Many slices: many tiles, each slice with its own layer of rows.
    {"ManySlices", 64, 100, 40, 33, 17, 2, 0.0f, 360.0, false, false, false},
    {"IrregularOrbit", 64, 90, 5, 32, 28, 2, 0.0f, 360.0, false, false, true},
    // A detector shifted far off the central ray, per projection, with
    // offset-detector weights: widened rows.
    {"IrregularOrbitShiftedDetector", 64, 90, 3, 32, 28, 2, 14.0f, 360.0, false, true, true},
};

class FanBeamTiled : public ::testing::TestWithParam<TiledCase> {};
}  // namespace

TEST_P(FanBeamTiled, MatchesTheLayeredEngineWithinFloatRounding) {
  const TiledCase& c = GetParam();
  const RunSettings layeredRun = SettingsOf(c, tomoGpuEngineKind::Layered);
  const RunSettings tiledRun = SettingsOf(c, tomoGpuEngineKind::Tiled);
  // The engines are compared on the same data, so the circle's projector
  // serves an irregular orbit too.
  const std::vector<float> sinograms = ScaledHeadSinograms(layeredRun);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const Result layered = Reconstruct(kind, layeredRun, sinograms);
    const Result tiled = Reconstruct(kind, tiledRun, sinograms);
    ASSERT_TRUE(layered.Ok && tiled.Ok) << Name(kind);
    ASSERT_EQ(tiled.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_EQ(tiled.Volume.size(), layered.Volume.size());
    const double peak = MaxAbs(layered.Volume);
    ASSERT_GT(peak, 0.0) << Name(kind);
    if (c.InterpolationType == 0) {
      // Nearest sampling where a ray meets a texel boundary within float
      // rounding takes either texel (the cone-beam test says more): those
      // voxels are where the processor engine, with arithmetic of its own,
      // differs from the layered engine or from the tiled one too.
      const Result native = Reconstruct(kind, SettingsOf(c, tomoGpuEngineKind::Native), sinograms);
      ASSERT_TRUE(native.Ok);
      std::size_t ties = 0;
      double largest = 0.0;
      for (std::size_t i = 0; i < tiled.Volume.size(); ++i) {
        const double d = std::fabs(static_cast<double>(tiled.Volume[i]) - layered.Volume[i]);
        if (d > 1e-5 * peak &&
            (std::fabs(static_cast<double>(native.Volume[i]) - layered.Volume[i]) > 1e-5 * peak ||
             std::fabs(static_cast<double>(native.Volume[i]) - tiled.Volume[i]) > 1e-5 * peak)) {
          ++ties;
          continue;
        }
        largest = std::max(largest, d);
      }
      EXPECT_LE(ties, tiled.Volume.size() / 200) << Name(kind);
      EXPECT_LE(largest, 1e-5 * peak) << Name(kind) << ": peak " << peak << ", " << ties << " ties";
    } else {
      EXPECT_LE(MaxAbsDifference(tiled.Volume, layered.Volume), 1e-5 * peak)
          << Name(kind) << ": peak " << peak;
    }
    EXPECT_EQ(tiled.Progress, layered.Progress) << Name(kind);
    EXPECT_TRUE(tiled.Reports.empty()) << Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FanBeamTiled, ::testing::ValuesIn(TiledCases), CaseName);
