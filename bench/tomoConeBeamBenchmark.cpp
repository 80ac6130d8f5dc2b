// Throughput of the two cone-beam filters on llvmpipe: 360 projections of
// 512 x 512 into 256^3 (one and four blocks) and into 512^3 (four blocks).
// Prints total seconds, the backprojection rate in voxel updates per second,
// the share of each phase, the process's peak resident memory and the
// graphics memory the formulas give.  Runs with or without an X display
// (a GLUT window, else EGL): ./tomoConeBeamBenchmark
#include <cstdio>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomoCBFDKReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoReconstructionTimings.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace
{
const int Columns = 512, Rows = 512, Projections = 360;
const double SourceToCenter = 500.0, SourceToDetector = 800.0, DetectorSize = 140.0;
const double Fov[6] = {-44.0, 44.0, -44.0, 44.0, -44.0, 44.0};

struct Case
{
  bool Fast;
  int Size;
  int Blocks;
};

// The volume settings both filters take the same way.
template <typename Filter>
void SetVolume(Filter* filter, const Case& c)
{
  filter->SetVolumeBlockNum(c.Blocks);
  filter->GetOutput()->SetDimensions(c.Size, c.Size, c.Size);
}

bool RunFast(const Case& c, const std::vector<float>& projections)
{
  tomoProjectData* input = new tomoProjectData;
  input->ProjectionNum = Projections;
  input->SetDetector(Columns, Rows, DetectorSize, DetectorSize);
  input->SetDistances(SourceToCenter, SourceToDetector);
  input->SetAngles(0.0, 360.0);
  input->SetFov(Fov);
  input->SetData(const_cast<float*>(projections.data()), 10, projections.size() * sizeof(float));
  tomoFDKSpeedUsingGpu* filter = new tomoFDKSpeedUsingGpu;
  filter->SetInput(input);
  SetVolume(filter, c);
  return UpdateAndDelete(filter, input);
}

bool RunCT(const Case& c, const std::vector<float>& projections)
{
  tomoCTProjectionData* input = new tomoCTProjectionData;
  input->SetFrameSize(Columns, Rows, Projections);
  input->SetData(const_cast<float*>(projections.data()), 10, projections.size() * sizeof(float));
  tomoCBFDKReconCFGPU* filter = new tomoCBFDKReconCFGPU;
  filter->SetInput(input);
  filter->SetStartAngle(0.0);
  filter->SetEndAngle(360.0);
  filter->SetDetectorSize(DetectorSize, DetectorSize);
  filter->SetDistances(SourceToCenter, SourceToDetector);
  filter->SetFov(Fov);
  SetVolume(filter, c);
  return UpdateAndDelete(filter, input);
}

void RunCase(const Case& c, const std::vector<float>& projections)
{
  tomoReconstructionTimings timings;
  bool ok = false;
  const double total =
    TimedSeconds(timings, [&] { ok = c.Fast ? RunFast(c, projections) : RunCT(c, projections); });

  const double n = c.Size;
  const double backprojection = timings.Upload + timings.Drawing + timings.ReadBack;
  const double rate = n * n * n * Projections / backprojection;
  const double bs = (c.Size + c.Blocks - 1) / c.Blocks;
  const double projectionBytes = 8.0 * Columns * Rows * 4;
  const double gpuBytes = c.Fast ? n * n * (bs + 1) * 4 + projectionBytes
                                 : bs * n * n * 4 + n * n * 4 + projectionBytes;
  std::printf("%-4s %3d^3 B=%d %s  total %7.2f s  rate %.3g voxel updates/s  "
              "set-up %4.1f%% filtering %4.1f%% upload %4.1f%% drawing %4.1f%% read-back %4.1f%%  "
              "peak RSS %.0f MB  GPU memory %.0f MB\n",
              c.Fast ? "fast" : "CT", c.Size, c.Blocks, ok ? "ok    " : "FAILED", total, rate,
              100 * timings.SetUp / total, 100 * timings.Filtering / total,
              100 * timings.Upload / total, 100 * timings.Drawing / total,
              100 * timings.ReadBack / total, PeakResidentKilobytes() / 1024.0, gpuBytes / 1048576.0);
  std::fflush(stdout);
}
}

int main()
{
  tomoPhantom::ConeBeamGeometry geometry;
  geometry.projections = Projections;
  geometry.columns = Columns;
  geometry.rows = Rows;
  geometry.sourceToCenter = SourceToCenter;
  geometry.sourceToDetector = SourceToDetector;
  geometry.detectorWidth = geometry.detectorHeight = DetectorSize;
  std::printf("projecting %d views of %d x %d ...\n", Projections, Columns, Rows);
  std::fflush(stdout);
  const std::vector<float> projections =
    tomoPhantom::ConeBeamProjector(geometry).Scan(tomoPhantom::SheppLogan3D(40.0));

  // Peak memory is the process's high-water mark, so the cases run from the
  // smallest to the largest volume.
  for (const Case& c : {Case{true, 256, 1}, Case{false, 256, 1}, Case{true, 256, 4},
                        Case{false, 256, 4}, Case{true, 512, 4}, Case{false, 512, 4}})
  {
    RunCase(c, projections);
  }
  return 0;
}
