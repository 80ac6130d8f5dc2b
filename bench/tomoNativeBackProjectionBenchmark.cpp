// The processor engine's backprojection alone: voxel updates per second of a
// cone-beam volume from filtered projections (random values; the speed does
// not depend on them), the run driven as the filters drive it (Place, Upload,
// Draw per group of 8, one ReadBack), no filtering and no files.
//
//   tomoNativeBackProjectionBenchmark [size] [projections] [threads ...]
//
// Defaults: 256^3 voxels from 360 projections of 256^2, on 1, 2, 4, 8 and 15
// threads; each count is timed three times and the median printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamSliceQuad.h"
#include "tomoMakeGpuEngine.h"
#include "tomoNativeBackProjection.h"
#include "tomoNativeEngine.h"

namespace {
// The run a cone-beam filter hands its engine for an n^3 volume over
// [-n/2, n/2]^3 from projections of n x n on a detector twice as wide at
// twice the source distance.
tomoGpuEngineRun ConeBeamRun(int n, int projections) {
  const float half = 0.5f * static_cast<float>(n);
  const float sourceToCenter = 4.0f * half;
  tomoGpuEngineRun run;
  run.ProjectionColumns = n;
  run.ProjectionRows = n;
  run.Width = run.Height = n;
  float orthoDepth = 0.0f;
  // The detector at the axis: 1.6 n wide, covering the volume's corners.
  tomoConeBeamFrustum(0.0f, 0.0f, sourceToCenter, 1.6f * n, 1.6f * n, run.Frustum, orthoDepth);
  const double view[6] = {-half, half, half, -half, -orthoDepth, orthoDepth};
  std::copy(view, view + 6, run.View);
  run.Quad[0] = -half;
  run.Quad[1] = half;
  run.Quad[2] = -half;
  run.Quad[3] = half;
  run.SliceDepths = tomoConeBeamSliceDepths(n, 1.0, -half, 0.0);
  run.Blocks = tomoVolumeBlocks::Plan(n, 1);
  run.Dtheta = 360.0f / static_cast<float>(projections);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 256;
  const int projections = argc > 2 ? std::atoi(argv[2]) : 360;
  std::vector<int> threadCounts;
  for (int i = 3; i < argc; ++i) threadCounts.push_back(std::atoi(argv[i]));
  if (threadCounts.empty()) threadCounts = {1, 2, 4, 8, 15};
  if (n < 1 || projections < 1) {
    std::fprintf(stderr, "usage: %s [size] [projections] [threads ...]\n", argv[0]);
    return 2;
  }

  const tomoGpuEngineRun run = ConeBeamRun(n, projections);
  const std::size_t imageFloats = static_cast<std::size_t>(n) * n;
  std::vector<float> images(imageFloats * 8);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& v : images) v = value(random);
  std::vector<float> volume(imageFloats * n);
  const double updates = static_cast<double>(n) * n * n * projections;
  const int groups = (projections + 7) / 8;

  std::printf("backprojection on the processor: %d^3 voxels from %d projections of %d^2, %s\n", n,
              projections, n, tomoNativeInstructionSet().c_str());
  std::printf("%8s %12s %16s %18s\n", "threads", "seconds", "updates/s", "updates/s/thread");
  for (const int threads : threadCounts) {
    setenv("TOMO_NATIVE_THREADS", std::to_string(threads).c_str(), 1);
    std::vector<double> seconds;
    for (int repeat = 0; repeat < 3; ++repeat) {
      std::unique_ptr<tomoGpuEngine> engine =
          tomoMakeGpuEngine(tomoGpuEngineKind::Native, nullptr, FastConeBeamContext, run);
      if (!engine->Start()) return 1;
      seconds.push_back(Seconds([&] {
        for (int g = 0; g < groups; ++g) {
          engine->Place(static_cast<float>(g * 8) * run.Dtheta);
          engine->Upload(0, images.data());
          engine->Draw(0);
        }
        engine->ReadBack(0, 1, volume.data());
      }));
    }
    const double median = Median(seconds);
    std::printf("%8d %12.3f %16.3g %18.3g\n", threads, median, updates / median, updates / median / threads);
  }
  return 0;
}
