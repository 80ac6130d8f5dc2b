// Whole reconstructions, run again and again in one process, release what
// each run takes: its OpenGL context (a GLUT window or an EGL context), the
// programs, textures and framebuffers, the filtering buffers.  Resident
// memory stays flat over many runs of each of the four filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tomoConeBeamTestSupport.h"
#include "tomoFanBeamTestSupport.h"
#include "tomoResidentMemory.h"

namespace {
enum class Filter { FanFast, FanCT, ConeFast, ConeCT };

const char* NameOf(Filter f) {
  switch (f) {
    case Filter::FanFast:
      return "FanFast";
    case Filter::FanCT:
      return "FanCT";
    case Filter::ConeFast:
      return "ConeFast";
    case Filter::ConeCT:
      return "ConeCT";
  }
  return "";
}

// One small run of a new filter object; false when it failed.
bool RunOnce(Filter f) {
  if (f == Filter::FanFast || f == Filter::FanCT) {
    fanbeamtest::RunSettings run;
    run.Geometry.projections = 24;
    run.Geometry.channels = 32;
    run.Geometry.sourceToCenter = 500.0;
    run.Geometry.sourceToDetector = 800.0;
    run.Geometry.detectorWidth = 140.0;
    run.Slices = 2;
    run.Width = run.Height = 16;
    run.Fov[0] = run.Fov[2] = -40.0;
    run.Fov[1] = run.Fov[3] = 40.0;
    const std::vector<float> sinograms(2 * 24 * 32, 1.0f);
    return fanbeamtest::Reconstruct(
               f == Filter::FanFast ? fanbeamtest::FilterKind::Fast : fanbeamtest::FilterKind::CT, run,
               sinograms)
        .Ok;
  }
  conebeam::Scan scan;
  scan.Columns = scan.Rows = 16;
  scan.Projections = 16;
  const std::vector<float> projections(16 * 16 * 16, 1.0f);
  return conebeam::Run(f == Filter::ConeFast ? conebeam::FilterKind::Fast : conebeam::FilterKind::CT, scan,
                       projections)
      .Succeeded;
}

class RepeatedRuns : public ::testing::TestWithParam<Filter> {};

TEST_P(RepeatedRuns, KeepResidentMemoryFlat) {
  // The driver's caches and the programs' first compilation.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(RunOnce(GetParam()));
  const long before = tomoResidentKilobytes();
  const int runs = 50;
  for (int i = 0; i < runs; ++i) ASSERT_TRUE(RunOnce(GetParam())) << "run " << i;
  const long after = tomoResidentKilobytes();
  std::printf("%d runs of %s: resident memory %ld kB -> %ld kB (%+ld kB)\n", runs, NameOf(GetParam()), before,
              after, after - before);
  // Measured here: under half a megabyte over the 50 runs; a context left
  // behind would cost megabytes per run (tomoGpuContextTest).
  EXPECT_LT(after - before, 20 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Filters, RepeatedRuns,
                         ::testing::Values(Filter::FanFast, Filter::FanCT, Filter::ConeFast, Filter::ConeCT),
                         [](const ::testing::TestParamInfo<Filter>& info) {
                           return std::string(NameOf(info.param));
                         });
}  // namespace
