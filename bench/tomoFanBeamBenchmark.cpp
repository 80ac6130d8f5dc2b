// Fan-beam reconstruction speed: 16 slices of 360 projections of 512 channels
// into 512 x 512 pixels with each fan-beam filter.  Every case runs in a child
// process of its own (its own peak memory and driver threads): a warm-up, a
// plain run for the whole run's wall time, and a run with the timing record
// installed for the phases (which waits for the GPU at every phase boundary
// and so hides the overlap).  Prints the whole run, the drawing time and rate
// (voxel updates per second), the time shares, the peak resident memory, and
// with --bound the drawing rate and the whole run's rate as fractions of the
// fan-beam draw-pattern bound that tomoDrawBoundBenchmark measures.  Runs
// with or without an X display (a GLUT window, else EGL):
//
//   ./tomoFanBeamBenchmark [--engines layered,per-slice] [--bound 5.7e9]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomoUsableProcessors.h"
#include "tomoCTProjectionData.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"
#include "tomoReconstructionTimings.h"
#include "tomoRendererThreads.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace {
// The renderer's threads as tomorecon picks them (a value set by the user is
// kept); llvmpipe reads them when the child makes its first context.
void SetRendererThreads(int size) {
  const int cores = tomoUsableProcessors();
  setenv("LP_NUM_THREADS", std::to_string(tomoRendererThreads(size, size, cores > 0 ? cores : 1)).c_str(), 0);
}

const int Channels = 512;
const int Projections = 360;
const int Slices = 16;
const int Size = 512;

tomoPhantom::FanBeamGeometry Geometry() {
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
void SetSlices(Filter* filter, tomoGpuEngineKind engine) {
  filter->SetEngine(engine);
  filter->GetOutput()->Width = Size;
  filter->GetOutput()->Height = Size;
}

bool RunFast(std::vector<float>& sinograms, tomoGpuEngineKind engine) {
  const tomoPhantom::FanBeamGeometry g = Geometry();
  tomoProjectData* data = new tomoProjectData();
  data->SetFrameLayout(tomoProjectData::FanBeamSinograms);
  data->SetDetector(Slices, Channels, g.detectorWidth, 1.0);
  data->ProjectionNum = Projections;
  data->SetAngles(g.startAngleDeg, g.endAngleDeg);
  data->SetDistances(g.sourceToCenter, g.sourceToDetector);
  const double fov[6] = {-50.0, 50.0, -50.0, 50.0, 0.0, 0.0};
  data->SetFov(fov);
  data->SetData(sinograms.data(), 10, sinograms.size() * sizeof(float));
  tomoFbFbpSpeedUsingGpu* filter = new tomoFbFbpSpeedUsingGpu();
  filter->SetInput(data);
  SetSlices(filter, engine);
  return UpdateAndDelete(filter, data);
}

bool RunCT(std::vector<float>& sinograms, tomoGpuEngineKind engine) {
  const tomoPhantom::FanBeamGeometry g = Geometry();
  tomoCTProjectionData* data = new tomoCTProjectionData();
  data->SetFrameSize(Channels, Projections, Slices);
  data->SetData(sinograms.data(), 10, sinograms.size() * sizeof(float));
  tomoFBFBPReconCFGPU* filter = new tomoFBFBPReconCFGPU();
  filter->SetInput(data);
  filter->SetDetectorWidth(g.detectorWidth);
  filter->SetDistances(g.sourceToCenter, g.sourceToDetector);
  const double fov[4] = {-50.0, 50.0, -50.0, 50.0};
  filter->SetFov(fov);
  filter->SetStartAngle(g.startAngleDeg);
  filter->SetEndAngle(g.endAngleDeg);
  SetSlices(filter, engine);
  return UpdateAndDelete(filter, data);
}

int RunCase(bool fast, tomoGpuEngineKind engine, double bound) {
  const tomoPhantom::FanBeamProjector projector(Geometry());
  std::vector<double> scales(Slices);
  for (int s = 0; s < Slices; ++s) scales[s] = 1.0 + 0.05 * s;
  std::vector<float> sinograms = projector.Stack(tomoPhantom::SheppLogan2D(45.0), scales);
  auto run = [&] { return fast ? RunFast(sinograms, engine) : RunCT(sinograms, engine); };

  bool ok = run();  // warm-up: the driver's start-up and its program caches
  const double whole = Seconds([&] { ok = run() && ok; });
  tomoReconstructionTimings timings;
  const double timedTotal = TimedSeconds(timings, [&] { ok = run() && ok; });

  const double updates = static_cast<double>(Size) * Size * Projections * Slices;
  const double drawing = timings.Upload + timings.Drawing;
  auto share = [&](double t) { return 100.0 * t / timedTotal; };
  std::printf(
      "%-4s %-9s %s  whole run %6.3f s (%.3g/s)  drawing %6.3f s (%.3g/s)  whole/drawing %.2f  "
      "phases of %.3f s: set-up %4.1f%% filtering %4.1f%% upload %4.1f%% drawing %4.1f%% "
      "read-back %4.1f%% teardown %4.1f%%  peak RSS %.0f MB",
      fast ? "fast" : "CT", tomoGpuEngineKindName(engine), ok ? "ok    " : "FAILED", whole, updates / whole,
      drawing, updates / drawing, whole / drawing, timedTotal, share(timings.SetUp), share(timings.Filtering),
      share(timings.Upload), share(timings.Drawing), share(timings.ReadBack), share(timings.TearDown),
      PeakResidentKilobytes() / 1024.0);
  if (bound > 0.0)
    std::printf("  of the bound: drawing %.0f%% whole run %.0f%%", 100.0 * updates / drawing / bound,
                100.0 * updates / whole / bound);
  std::printf("\n");
  std::fflush(stdout);
  return ok ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> engines = {"layered"};
  double bound = 0.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--engines") {
      engines.clear();
      std::stringstream in(argv[i + 1]);
      std::string item;
      while (std::getline(in, item, ',')) engines.push_back(item);
    } else if (option == "--bound")
      bound = std::atof(argv[i + 1]);
  }
  std::printf("fan-beam: %d slices, %d projections of %d channels, into %d x %d\n", Slices, Projections,
              Channels, Size, Size);
  int status = 0;
  for (const std::string& engine : engines)
    for (const bool fast : {true, false}) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        SetRendererThreads(Size);
        _exit(RunCase(fast, engine == "per-slice" ? tomoGpuEngineKind::PerSlice : tomoGpuEngineKind::Layered,
                      bound));
      }
      int childStatus = 0;
      waitpid(child, &childStatus, 0);
      if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
    }
  return status;
}
