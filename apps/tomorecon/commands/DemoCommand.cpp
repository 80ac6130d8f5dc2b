#include "DemoCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DisplayCheck.h"
#include "RendererThreads.h"
#include "Error.h"
#include "NumberText.h"
#include "PhantomJob.h"
#include "PhantomScan.h"
#include "ProgressBar.h"
#include "Reconstructor.h"
#include "SlicePictures.h"
#include "StackFiles.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"

namespace tomorecon {
namespace {

// A window that shows the head's soft-tissue features (densities 1.0 to 1.04).
const std::vector<double> kWindow = {0.98, 1.06};
// Height of the pictured slice, in head radii.
constexpr double kPicturedZ = -0.25;

struct Score {
  double mae, psnr;
};

Score Compare(const SampleStack& result, const SampleStack& truth, const ReconstructionSetup& s) {
  tomoPhantom::Grid3D grid;
  grid.plane.x0 = s.fov[0];
  grid.plane.x1 = s.fov[1];
  grid.plane.y0 = s.fov[2];
  grid.plane.y1 = s.fov[3];
  grid.plane.width = s.width;
  grid.plane.height = s.height;
  grid.z0 = s.fov[4];
  grid.z1 = s.fov[5] > s.fov[4] ? s.fov[5] : s.fov[4] + 1.0;
  grid.slices = s.OutputSlices();
  const tomoPhantom::Mask inside = tomoPhantom::Mask::Cylinder(grid, std::min(s.fov[1], s.fov[3]));
  const std::vector<float> r = result.ToFloat(), t = truth.ToFloat();
  // Peak: the head's full density range, 0 to 2.
  return {tomoPhantom::Metrics::MeanAbsoluteError(r, t, inside),
          tomoPhantom::Metrics::Psnr(r, t, inside, 2.0)};
}

void MakeFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw Error(dir + ": cannot create folder: " + std::strerror(errno));
}

}  // namespace

DemoCommand::DemoCommand(CLI::App& parent) {
  command_ =
      parent.add_subcommand("demo", "scan the 3-D Shepp-Logan head and reconstruct it with all four filters");
  CLI::App& c = *command_;
  c.add_option("--out", out_, "folder for the volumes and pictures (default out)");
  c.add_option("--size", size_,
               "voxels per side (default 128); the detector has twice as many columns and rows")
      ->check(CLI::Range(16, 512));
  c.add_flag("-q,--quiet", quiet_, "no progress bars");
  c.add_flag("--progress", progress_, "progress bars even when standard error is not a terminal");
  c.callback([this] { Run(); });
}

// Every column as wide as its widest entry: volumes up to 512x512x512, a
// minute per filter, rates in three digits.
const char* const kTableColumns = "%-10s %-12s %8s %8s %8s %10s";

std::string DemoCommand::TableHeader() {
  char line[128];
  std::snprintf(line, sizeof line, kTableColumns, "filter", "volume", "MAE", "PSNR dB", "seconds",
                "updates/s");
  return line;
}

std::string DemoCommand::TableRow(const std::string& filter, const std::string& volume, double mae,
                                  double psnr, double seconds, double updatesPerSecond) {
  char fields[4][32];
  std::snprintf(fields[0], sizeof fields[0], "%.4f", mae);
  std::snprintf(fields[1], sizeof fields[1], "%.2f", psnr);
  std::snprintf(fields[2], sizeof fields[2], "%.3f", seconds);
  std::snprintf(fields[3], sizeof fields[3], "%.3g", updatesPerSecond);
  char line[256];
  std::snprintf(line, sizeof line, kTableColumns, filter.c_str(), volume.c_str(), fields[0], fields[1],
                fields[2], fields[3]);
  return line;
}

void DemoCommand::Run() {
  RendererThreads::Choose(size_, size_);
  DisplayCheck::Require();
  MakeFolder(out_);
  const std::string dir = out_ + "/";
  PhantomChoice phantom;  // the 3-D head of radius 1

  // The cone-beam scan: 360 views over a full circle of a head of radius 1,
  // on a detector of twice the voxel count per side, so that the voxels, not
  // the detector, set the resolution.
  ReconstructionSetup cone;
  cone.geometry.beam = Beam::Cone;
  PhantomJob::DefaultGeometry(cone.geometry, phantom.radius);
  cone.detectorColumns = cone.detectorRows = 2 * size_;
  cone.projections = 360;
  cone.width = cone.height = cone.slices = size_;
  cone.fov = {-1.05, 1.05, -1.05, 1.05, -1.05, 1.05};
  cone.Validate();

  // The pictures show the slice nearest to z = -0.25 radii, which cuts the
  // ventricles and the small features of the head (z = 0 cuts none of them).
  const double dz = (cone.fov[5] - cone.fov[4]) / cone.slices;
  const int pictured = static_cast<int>(std::lround((kPicturedZ * phantom.radius - cone.fov[4]) / dz - 0.5));

  // Fan-beam scans of the planes through four slices of the volume around that one.
  ReconstructionSetup fan;
  fan.geometry = cone.geometry;
  fan.geometry.beam = Beam::Fan;
  fan.detectorColumns = 2 * size_;
  fan.projections = 360;
  fan.dataSlices = 4;
  fan.width = fan.height = size_;
  const int firstSlice = pictured - 2;
  fan.fov = cone.fov;
  fan.fov[4] = cone.fov[4] + firstSlice * dz;
  fan.fov[5] = fan.fov[4] + 4 * dz;
  fan.Validate();
  PhantomChoice fanPhantom = phantom;
  fanPhantom.shape = PhantomShape::SheppLogan3D;

  std::printf("scanning the 3-D Shepp-Logan head: cone beam %d x %d x %d, fan beam %d x %d x %d\n",
              cone.detectorColumns, cone.detectorRows, cone.projections, fan.detectorColumns, fan.projections,
              fan.dataSlices);
  const SampleStack coneScan = PhantomScan::Project(phantom, cone);
  const SampleStack coneTruth = PhantomScan::Truth(phantom, cone, 2);
  const SampleStack fanScan = PhantomScan::Project(fanPhantom, fan);
  const SampleStack fanTruth = PhantomScan::Truth(fanPhantom, fan, 2);
  StackFiles::Write(dir + "cone-scan.mha", coneScan, "cone-beam data: columns x rows x projections");
  cone.geometry.Save(dir + "cone-scan.json");
  StackFiles::Write(dir + "fan-scan.mha", fanScan, "fan-beam data: channels x projections x slices");
  fan.geometry.Save(dir + "fan-scan.json");
  StackFiles::Write(dir + "truth.mha", coneTruth,
                    "rows run from y min upwards, slices from z min; phantom truth");
  SlicePictures::WriteSlice(dir + "truth.png", coneTruth, pictured, kWindow);

  std::printf("%s\n", TableHeader().c_str());
  struct Run {
    const char* name;
    ReconstructionSetup* setup;
    FilterKind kind;
    const SampleStack* scan;
    const SampleStack* truth;
    int pictureSlice;
  };
  const Run runs[] = {
      {"fdk-fast", &cone, FilterKind::Fast, &coneScan, &coneTruth, pictured},
      {"fdk-ct", &cone, FilterKind::CT, &coneScan, &coneTruth, pictured},
      {"fbp-fast", &fan, FilterKind::Fast, &fanScan, &fanTruth, pictured - firstSlice},
      {"fbp-ct", &fan, FilterKind::CT, &fanScan, &fanTruth, pictured - firstSlice},
  };
  for (const Run& run : runs) {
    ReconstructionSetup s = *run.setup;
    s.filter = run.kind;
    // The bar clears its line when done, so that it never stands between the table's rows.
    ProgressBar bar(run.name, ProgressBar::ShouldShow(quiet_, progress_), stderr, ProgressBar::Ending::Erase);
    const ReconstructionResult result = Reconstructor::Run(s, *run.scan, bar);
    StackFiles::Write(dir + run.name + ".mha", result.volume,
                      "rows run from y min upwards, slices from z min; made by " + s.FilterName());
    SlicePictures::WriteSlice(dir + run.name + ".png", result.volume, run.pictureSlice, kWindow);
    const Score score = Compare(result.volume, *run.truth, s);
    const std::string volume =
        std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.OutputSlices());
    std::printf("%s\n", TableRow(run.name, volume, score.mae, score.psnr, result.seconds,
                                 s.VoxelUpdates() / result.seconds)
                            .c_str());
    std::fflush(stdout);
  }
  std::printf(
      "wrote %s: cone-scan, fan-scan, truth, fdk-fast, fdk-ct, fbp-fast, fbp-ct (.mha volumes; .png the "
      "slice at z = %s)\n",
      out_.c_str(), NumberText(PhantomScan::SliceZ(cone, pictured), 4).c_str());
}

}  // namespace tomorecon
