// Throughput of the two cone-beam filters on llvmpipe: 360 projections of
// 256 x 256 into 256^3 (one and four blocks) and of 512 x 512 into 512^3
// (four blocks), 2 mm detector pixels at twice the axis distance and 1 mm
// voxels.  Every case runs in a child process of its own (its own peak memory
// and driver threads), twice: once plain for the whole run's wall time, once
// with the timing record installed for the phases (which waits for the GPU at
// every phase boundary and so hides the overlap).  Prints the whole run, the
// drawing time and rate (voxel updates per second), the time shares, the
// projections filtered, the peak resident memory, and with --bound the
// drawing rate and the whole run's rate as fractions of the draw-pattern
// bound that tomoDrawBoundBenchmark measures.  Runs with or without an X
// display (a GLUT window, else EGL):
//
// Each case runs with every renderer count of --renderers (0: the library's
// choice; the default runs 1 and 2), the rasteriser threads split between
// the renderers as tomorecon splits them.
//
//   ./tomoConeBeamBenchmark [--filters fast,ct] [--renderers 1,2]
//        [--engines layered,per-slice,native,tiled] [--cases 256x1,256x4,512x4] [--bound 2.5e9]
//
// (native: the processor engine, which needs no OpenGL; one renderer.)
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
#include "tomoCBFDKReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoConeBeamRenderers.h"
#include "tomoReconstructionTimings.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace {
// The renderers' threads as tomorecon picks them (a value set by the user is
// kept); llvmpipe reads them when the child makes its first context.
void SetRendererThreads(int size, int renderers) {
  const int cores = tomoUsableProcessors();
  setenv("LP_NUM_THREADS",
         std::to_string(tomoConeBeamRendererThreads(size, size, cores > 0 ? cores : 1, renderers)).c_str(),
         0);
}

const int Projections = 360;
const double SourceToCenter = 500.0, SourceToDetector = 1000.0;

struct Case {
  bool Fast;
  tomoGpuEngineKind Engine;
  int Size;  // voxels a side, and detector pixels a side
  int Blocks;
  int Renderers;  // 0: the library's choice
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) items.push_back(item);
  return items;
}

// The scan of one case: the 3-D head filling the field of view.
std::vector<float> Project(int size) {
  tomoPhantom::ConeBeamGeometry geometry;
  geometry.projections = Projections;
  geometry.columns = geometry.rows = size;
  geometry.sourceToCenter = SourceToCenter;
  geometry.sourceToDetector = SourceToDetector;
  geometry.detectorWidth = geometry.detectorHeight = 2.0 * size;
  return tomoPhantom::ConeBeamProjector(geometry).Scan(tomoPhantom::SheppLogan3D(0.43 * size));
}

bool RunOnce(const Case& c, std::vector<float>& projections) {
  const double half = 0.5 * c.Size;
  const double fov[6] = {-half, half, -half, half, -half, half};
  const double detector = 2.0 * c.Size;
  if (c.Fast) {
    tomoProjectData* input = new tomoProjectData;
    input->ProjectionNum = Projections;
    input->SetDetector(c.Size, c.Size, detector, detector);
    input->SetDistances(SourceToCenter, SourceToDetector);
    input->SetAngles(0.0, 360.0);
    input->SetFov(fov);
    input->SetData(projections.data(), 10, projections.size() * sizeof(float));
    tomoFDKSpeedUsingGpu* filter = new tomoFDKSpeedUsingGpu;
    filter->SetInput(input);
    filter->SetEngine(c.Engine);
    filter->SetVolumeBlockNum(c.Blocks);
    filter->SetRenderers(c.Renderers);
    filter->GetOutput()->SetDimensions(c.Size, c.Size, c.Size);
    return UpdateAndDelete(filter, input);
  }
  tomoCTProjectionData* input = new tomoCTProjectionData;
  input->SetFrameSize(c.Size, c.Size, Projections);
  input->SetData(projections.data(), 10, projections.size() * sizeof(float));
  tomoCBFDKReconCFGPU* filter = new tomoCBFDKReconCFGPU;
  filter->SetInput(input);
  filter->SetEngine(c.Engine);
  filter->SetStartAngle(0.0);
  filter->SetEndAngle(360.0);
  filter->SetDetectorSize(detector, detector);
  filter->SetDistances(SourceToCenter, SourceToDetector);
  filter->SetFov(const_cast<double*>(fov));
  filter->SetVolumeBlockNum(c.Blocks);
  filter->SetRenderers(c.Renderers);
  filter->GetOutput()->SetDimensions(c.Size, c.Size, c.Size);
  return UpdateAndDelete(filter, input);
}

int RunCase(const Case& c, double bound) {
  std::vector<float> projections = Project(c.Size);
  bool plainOk = false;
  const double whole = Seconds([&] { plainOk = RunOnce(c, projections); });
  tomoReconstructionTimings timings;
  bool timedOk = false;
  const double timedTotal = TimedSeconds(timings, [&] { timedOk = RunOnce(c, projections); });

  const double updates = static_cast<double>(c.Size) * c.Size * c.Size * Projections;
  const double drawing = timings.Upload + timings.Drawing;
  auto share = [&](double t) { return 100.0 * t / timedTotal; };
  std::printf(
      "%-4s %-9s %3d^3 B=%d K=%d LP=%s %s  whole run %6.2f s (%.3g/s)  drawing %6.2f s (%.3g/s)  "
      "whole/drawing %.2f  phases of %.2f s: set-up %4.1f%% filtering %4.1f%% upload %4.1f%% "
      "drawing %4.1f%% read-back %4.1f%%  filtered %lld images  peak RSS %.0f MB",
      c.Fast ? "fast" : "CT", tomoGpuEngineKindName(c.Engine), c.Size, c.Blocks,
      tomoConeBeamRenderers(c.Renderers, c.Engine, c.Size, c.Size),
      std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "-",
      plainOk && timedOk ? "ok    " : "FAILED", whole, updates / whole, drawing, updates / drawing,
      whole / drawing, timedTotal, share(timings.SetUp), share(timings.Filtering), share(timings.Upload),
      share(timings.Drawing), share(timings.ReadBack), timings.FilteredImages,
      PeakResidentKilobytes() / 1024.0);
  if (bound > 0.0)
    std::printf("  of the bound: drawing %.0f%% whole run %.0f%%", 100.0 * updates / drawing / bound,
                100.0 * updates / whole / bound);
  std::printf("\n");
  std::fflush(stdout);
  return plainOk && timedOk ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> filters = {"fast", "ct"};
  std::vector<std::string> engines = {"layered"};
  std::vector<std::string> cases = {"256x1", "256x4", "512x4"};
  std::vector<std::string> renderers = {"1", "2"};
  double bound = 0.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--filters")
      filters = Split(argv[i + 1]);
    else if (option == "--engines")
      engines = Split(argv[i + 1]);
    else if (option == "--renderers")
      renderers = Split(argv[i + 1]);
    else if (option == "--cases")
      cases = Split(argv[i + 1]);
    else if (option == "--bound")
      bound = std::atof(argv[i + 1]);
  }
  int status = 0;
  for (const std::string& size : cases)
    for (const std::string& engine : engines)
      for (const std::string& filter : filters)
        for (const std::string& count : renderers) {
          Case c;
          c.Fast = filter == "fast";
          c.Engine = engine == "per-slice" ? tomoGpuEngineKind::PerSlice
                     : engine == "native"  ? tomoGpuEngineKind::Native
                     : engine == "tiled"   ? tomoGpuEngineKind::Tiled
                                           : tomoGpuEngineKind::Layered;
          c.Size = std::atoi(size.c_str());
          c.Blocks = std::atoi(size.substr(size.find('x') + 1).c_str());
          c.Renderers = std::atoi(count.c_str());
          std::fflush(stdout);
          const pid_t child = fork();
          if (child == 0) {
            SetRendererThreads(c.Size, tomoConeBeamRenderers(c.Renderers, c.Engine, c.Size, c.Size));
            _exit(RunCase(c, bound));
          }
          int childStatus = 0;
          waitpid(child, &childStatus, 0);
          if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
        }
  return status;
}
