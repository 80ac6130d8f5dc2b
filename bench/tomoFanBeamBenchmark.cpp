// Fan-beam reconstruction speed: 16 slices of 360 projections of 512 channels
// into 512 x 512 pixels with each fan-beam filter.  Prints seconds per slice,
// the backprojection rate, where the time goes and the peak resident memory.
// Runs with or without an X display (a GLUT window, else EGL): ./tomoFanBeamBenchmark
//
// The share of each phase comes from the engine's timing record, which makes
// the engine wait for the GPU after every upload, pass and read-back; the
// total is therefore also measured in a second run without the record.
#include <cstdio>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomoCTProjectionData.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"
#include "tomoReconstructionTimings.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace
{
const int Channels = 512;
const int Projections = 360;
const int Slices = 16;
const int Size = 512;

tomoPhantom::FanBeamGeometry Geometry()
{
  tomoPhantom::FanBeamGeometry g;
  g.projections = Projections;
  g.channels = Channels;
  g.startAngleDeg = 0.0;
  g.endAngleDeg = 360.0;
  g.sourceToCenter = 100.0;
  g.sourceToDetector = 200.0;
  g.detectorWidth = 260.0;
  return g;
}

template <typename Filter>
void SetSliceSize(Filter* filter)
{
  filter->GetOutput()->Width = Size;
  filter->GetOutput()->Height = Size;
}

bool RunFast(const std::vector<float>& sinograms)
{
  const tomoPhantom::FanBeamGeometry g = Geometry();
  tomoProjectData* data = new tomoProjectData();
  data->SetFrameLayout(tomoProjectData::FanBeamSinograms);
  data->SetDetector(Slices, Channels, g.detectorWidth, 1.0);
  data->ProjectionNum = Projections;
  data->SetAngles(g.startAngleDeg, g.endAngleDeg);
  data->SetDistances(g.sourceToCenter, g.sourceToDetector);
  const double fov[6] = {-50.0, 50.0, -50.0, 50.0, 0.0, 0.0};
  data->SetFov(fov);
  data->SetData(const_cast<float*>(sinograms.data()), 10, sinograms.size() * sizeof(float));
  tomoFbFbpSpeedUsingGpu* filter = new tomoFbFbpSpeedUsingGpu();
  filter->SetInput(data);
  SetSliceSize(filter);
  return UpdateAndDelete(filter, data);
}

bool RunCT(const std::vector<float>& sinograms)
{
  const tomoPhantom::FanBeamGeometry g = Geometry();
  tomoCTProjectionData* data = new tomoCTProjectionData();
  data->SetFrameSize(Channels, Projections, Slices);
  data->SetData(const_cast<float*>(sinograms.data()), 10, sinograms.size() * sizeof(float));
  tomoFBFBPReconCFGPU* filter = new tomoFBFBPReconCFGPU();
  filter->SetInput(data);
  filter->SetDetectorWidth(g.detectorWidth);
  filter->SetDistances(g.sourceToCenter, g.sourceToDetector);
  const double fov[4] = {-50.0, 50.0, -50.0, 50.0};
  filter->SetFov(fov);
  filter->SetStartAngle(g.startAngleDeg);
  filter->SetEndAngle(g.endAngleDeg);
  SetSliceSize(filter);
  return UpdateAndDelete(filter, data);
}

bool Report(const char* name, bool (*run)(const std::vector<float>&), const std::vector<float>& sinograms)
{
  bool ok = false;
  Seconds([&] { ok = run(sinograms); });  // warm-up: first window, driver start-up
  const double total = Seconds([&] { ok = run(sinograms); });

  tomoReconstructionTimings timing;
  bool timedOk = false;
  const double timedTotal = TimedSeconds(timing, [&] { timedOk = run(sinograms); });
  if (!ok || !timedOk)
  {
    std::printf("%s: reconstruction failed\n", name);
    return false;
  }

  const double voxelUpdates = static_cast<double>(Size) * Size * Projections * Slices;
  auto share = [timedTotal](double t) { return 100.0 * t / timedTotal; };
  std::printf("%s\n", name);
  std::printf("  run %.3f s, %.4f s per slice (set-up and teardown included)\n", total, total / Slices);
  std::printf("  instrumented run %.3f s: set-up %.1f%%, filtering %.1f%%, upload %.1f%%, drawing %.1f%%, "
              "read-back %.1f%%, teardown %.1f%%\n",
              timedTotal, share(timing.SetUp), share(timing.Filtering), share(timing.Upload), share(timing.Drawing),
              share(timing.ReadBack), share(timing.TearDown));
  std::printf("  backprojection (drawing) %.3f s: %.3g voxel updates per second\n", timing.Drawing,
              voxelUpdates / timing.Drawing);
  return true;
}
}

int main()
{
  const tomoPhantom::FanBeamProjector projector(Geometry());
  std::vector<double> scales(Slices);
  for (int s = 0; s < Slices; ++s)
    scales[s] = 1.0 + 0.05 * s;
  const std::vector<float> sinograms = projector.Stack(tomoPhantom::SheppLogan2D(45.0), scales);
  std::printf("fan-beam: %d slices, %d projections of %d channels, into %d x %d\n", Slices, Projections,
              Channels, Size, Size);
  const bool fast = Report("tomoFbFbpSpeedUsingGpu", RunFast, sinograms);
  const bool ct = Report("tomoFBFBPReconCFGPU", RunCT, sinograms);
  std::printf("peak resident memory %ld kB\n", PeakResidentKilobytes());
  return fast && ct ? 0 : 1;
}
