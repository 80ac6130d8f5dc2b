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
  RunSettings run =
      EngineTableSettings(c.Channels, c.Projections, 360.0, c.Slices, c.Width, c.Height, c.InterpolationType);
  run.ChannelOffset = c.ChannelOffset;
  const std::vector<float> sinograms = ScaledHeadSinograms(run);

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
