// The layered engine (the default) and the per-slice engine of both fan-beam
// filters give the same slices bit for bit: the same programs' sums in the
// same order, each slice rasterised at the same window position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tomoFanBeamTestSupport.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace fanbeamtest;

namespace {
struct SizeCase {
  const char* Name;
  int Channels, Projections, Slices;
  int Width, Height;
  int InterpolationType;
  float ChannelOffset;
};

std::string CaseName(const ::testing::TestParamInfo<SizeCase>& info) { return info.param.Name; }

class FanBeamEngines : public ::testing::TestWithParam<SizeCase> {};
}  // namespace

TEST_P(FanBeamEngines, LayeredAndPerSliceGiveTheSameSlicesBitForBit) {
  const SizeCase& c = GetParam();
  RunSettings run;
  run.Geometry.projections = c.Projections;
  run.Geometry.channels = c.Channels;
  run.Geometry.startAngleDeg = 0.0;
  run.Geometry.endAngleDeg = 360.0;
  run.Geometry.sourceToCenter = 100.0;
  run.Geometry.sourceToDetector = 200.0;
  run.Geometry.detectorWidth = 260.0;
  run.Slices = c.Slices;
  run.Width = c.Width;
  run.Height = c.Height;
  run.Fov[0] = -50.0;
  run.Fov[1] = 50.0;
  run.Fov[2] = -40.0;
  run.Fov[3] = 45.0;
  run.InterpolationType = c.InterpolationType;
  run.ChannelOffset = c.ChannelOffset;

  // Each slice its own sinogram: the head at a scale of its own.
  std::vector<double> scales(static_cast<std::size_t>(c.Slices));
  for (int s = 0; s < c.Slices; ++s) scales[static_cast<std::size_t>(s)] = 1.0 + 0.25 * (s % 7);
  const std::vector<float> sinograms =
      tomoPhantom::FanBeamProjector(run.Geometry).Stack(tomoPhantom::SheppLogan2D(45.0), scales);

  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    run.Engine = tomoGpuEngineKind::Layered;
    const Result a = Reconstruct(kind, run, sinograms);
    run.Engine = tomoGpuEngineKind::PerSlice;
    const Result b = Reconstruct(kind, run, sinograms);
    ASSERT_TRUE(a.Ok && b.Ok) << Name(kind);
    ASSERT_EQ(a.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_EQ(a.Volume.size(), b.Volume.size());
    // Slices of zeros would agree with anything.
    EXPECT_GT(MaxAbs(b.Volume), 0.0) << Name(kind);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.Volume.size(); ++i)
      if (std::memcmp(&a.Volume[i], &b.Volume[i], sizeof(float)) != 0) ++differing;
    EXPECT_EQ(differing, 0u) << Name(kind);
    EXPECT_EQ(a.Progress, b.Progress) << Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FanBeamEngines,
                         ::testing::Values(
                             // Odd sizes everywhere and a last, partial group of projections.
                             SizeCase{"OddSizes", 37, 23, 3, 15, 11, 2, 0.0f},
                             // A whole number of groups: the last group holds only zero rows.
                             SizeCase{"OneSliceWholeGroups", 64, 21, 1, 32, 32, 2, 0.0f},
                             SizeCase{"NonSquareSlices", 48, 30, 4, 40, 24, 2, 0.0f},
                             SizeCase{"NearestSamplingAndShift", 40, 26, 2, 20, 30, 0, 3.0f},
                             // More slices than a layered target holds: two targets.
                             SizeCase{"SlicesBeyondTheLayerLimit", 8, 7, 2049, 2, 1, 2, 0.0f},
                             // Slices at the texture size limit.
                             SizeCase{"SlicesAtTheTextureSizeLimit", 16, 7, 2, 16384, 1, 2, 0.0f}),
                         CaseName);
