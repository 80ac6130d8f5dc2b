// Seconds per iteration of the iterative methods and rays per second of the
// forward projector, against one FDK run of the same size.  Arguments: the
// volume size N (default 256; an N x N detector) and the view counts
// (default 360 60).  Figures on a machine shared with other work vary.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoCBFDKReconCFGPU.h"
#include "tomoConeBeamGeometry.h"
#include "tomoCTProjectionData.h"
#include "tomoIterativeReconstruction.h"
#include "tomoMessageBox.h"
#include "tomoVolume.h"
#include "tomoPhantom/Grid3D.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace {
struct Deleter {
  void operator()(tomoObject* o) const { o->Delete(); }
};

double FdkSeconds(const tomoConeBeamGeometry& g, const double* fov, int n, const std::vector<float>& data) {
  tomoCTProjectionData* input = new tomoCTProjectionData;
  input->SetFrameSize(g.Columns, g.Rows, g.Projections);
  input->CopyData(data.data(), 10, data.size() * sizeof(float));
  tomoCBFDKReconCFGPU* filter = new tomoCBFDKReconCFGPU;
  filter->SetInput(input);
  filter->SetIsLineIntegral(true);
  filter->SetStartAngle(g.StartAngle);
  filter->SetEndAngle(g.EndAngle);
  filter->SetDetectorSize(g.DetectorWidth, g.DetectorHeight);
  filter->SetDetectorOffset(0.0f, 0.0f);
  filter->SetDistances(g.SourceToCenter, g.SourceToDetector);
  double f[6];
  for (int k = 0; k < 6; ++k) f[k] = fov[k];
  filter->SetFov(f);
  filter->GetOutput()->SetDimensions(n, n, n);
  const double seconds = Seconds([&] { filter->Update(); });
  filter->Delete();
  input->Delete();
  return seconds;
}
}  // namespace

int main(int argc, char** argv) {
  tomoSetMessageBoxHandler([](const char* text, const char*) { std::fprintf(stderr, "%s\n", text); });
  const int n = argc > 1 ? std::atoi(argv[1]) : 256;
  std::vector<int> viewCounts;
  for (int i = 2; i < argc; ++i) viewCounts.push_back(std::atoi(argv[i]));
  if (viewCounts.empty()) viewCounts = {360, 60};
  tomoVoxelGrid grid;
  grid.Width = grid.Height = grid.Slices = n;
  const double fov[6] = {-44.0, 44.0, -44.0, 44.0, -44.0, 44.0};
  for (int k = 0; k < 6; ++k) grid.Fov[k] = fov[k];
  tomoPhantom::Grid3D pg;
  pg.plane.x0 = pg.plane.y0 = pg.z0 = -44.0;
  pg.plane.x1 = pg.plane.y1 = pg.z1 = 44.0;
  pg.plane.width = pg.plane.height = pg.slices = n;
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan3D(40.0), pg, 1);
  std::printf("volume %d^3, detector %d^2\n", n, n);
  for (int views : viewCounts) {
    tomoConeBeamGeometry g;
    g.Columns = g.Rows = n;
    g.Projections = views;
    g.StartAngle = 0.0;
    g.EndAngle = 360.0;
    g.SourceToCenter = 500.0f;
    g.SourceToDetector = 800.0f;
    g.DetectorWidth = g.DetectorHeight = 180.0f;
    std::unique_ptr<tomo3DForwardProjectionUsingGPU, Deleter> fp(new tomo3DForwardProjectionUsingGPU);
    fp->SetGeometry(g, grid);
    if (!fp->CreateTexture()) return 1;
    std::vector<float> data(fp->GetProjectionSize());
    std::vector<float> volume(fp->GetVolumeSize());
    const double project = Seconds([&] { fp->Project(truth.data(), data.data()); });
    const double back = Seconds([&] { fp->BackProject(data.data(), volume.data()); });
    std::printf(
        "%d views: forward %.2f s (%.3g rays/s), transpose %.2f s (%.3g voxel updates/s), "
        "GPU textures %.0f MiB\n",
        views, project, static_cast<double>(data.size()) / project, back,
        static_cast<double>(volume.size()) * views / back, fp->GetGpuBytes() / 1048576.0);
    fp->SetTranspose(tomoTransposeKind::RayDriven);
    const double matched = Seconds([&] { fp->BackProject(data.data(), volume.data()); });
    fp->SetTranspose(tomoTransposeKind::VoxelDriven);
    std::printf(
        "%d views: ray-driven transpose %.2f s (%.3g rays/s scattered, %.1f MiB of partial "
        "volumes)\n",
        views, matched, static_cast<double>(data.size()) / matched,
        fp->GetTransposeHostBytes(tomoTransposeKind::RayDriven) / 1048576.0);
    std::printf("%d views: FDK %.2f s\n", views, FdkSeconds(g, fov, n, data));
    const struct {
      tomoIterativeMethod Method;
      int Subsets;
      int Iterations;
      tomoIterativeTranspose Transpose;
    } cases[] = {{tomoIterativeMethod::Sirt, 1, 2, tomoIterativeTranspose::Default},
                 {tomoIterativeMethod::Sart, 10, 1, tomoIterativeTranspose::Default},
                 {tomoIterativeMethod::Cgls, 1, 2, tomoIterativeTranspose::Default},
                 {tomoIterativeMethod::Cgls, 1, 2, tomoIterativeTranspose::VoxelDriven},
                 {tomoIterativeMethod::Tv, 10, 1, tomoIterativeTranspose::Default}};
    for (const auto& c : cases) {
      tomoIterativeSettings settings;
      settings.Method = c.Method;
      settings.Subsets = c.Subsets;
      settings.Iterations = c.Iterations;
      settings.Transpose = c.Transpose;
      tomoIterativeReconstruction run(settings);
      std::vector<float> x;
      const double seconds = Seconds([&] { run.Run(*fp, data.data(), x); });
      std::printf(
          "%d views: %s (%d subsets, %s transpose): %.2f s per iteration (%d iterations, "
          "with set-up)\n",
          views, tomoIterativeMethodName(c.Method), c.Subsets,
          settings.RayDrivenTranspose() ? "ray-driven" : "voxel-driven", seconds / c.Iterations,
          c.Iterations);
    }
  }
  return 0;
}
