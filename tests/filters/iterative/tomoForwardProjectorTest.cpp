// The GPU forward projectors against the exact ray integrals of the analytic
// phantoms, sampled on the voxel grid with supersampling, and the transpose
// against the forward projector (the dot-product test).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "tomo2DForwardProjectionUsingGPU.h"
#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoIterativeReconstruction.h"
#include "tomoIterativeTestSupport.h"
#include "tomoMessageBox.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Grid2D.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace iterative;

namespace
{
struct Deleter
{
  void operator()(tomoObject* o) const { o->Delete(); }
};
template <class T>
using Handle = std::unique_ptr<T, Deleter>;

class ForwardProjector : public ::testing::Test
{
protected:
  void SetUp() override { tomoSetMessageBoxHandler([](const char* text, const char*) { std::fprintf(stderr, "%s\n", text); }); }
};

std::vector<float> ConeProject(const ConeScan& scan, const tomoVoxelGrid& grid,
                               const std::vector<float>& volume, int slabLimit = 0)
{
  Handle<tomo3DForwardProjectionUsingGPU> fp(new tomo3DForwardProjectionUsingGPU);
  fp->SetGeometry(scan.Library(), grid);
  fp->SetSlabLimit(slabLimit);
  EXPECT_TRUE(fp->CreateTexture());
  std::vector<float> out(fp->GetProjectionSize());
  fp->Project(volume.data(), out.data());
  return out;
}

struct ConeCase
{
  const char* Name;
  double StartAngle;
  double ColumnOffset;
  double RowOffset;
};
}

// A ball with an off-centre ball inside, several voxels across: its
// projections within 1 % of the exact chords at 128^3, the error falling
// with the voxel size.  The head's skull is 1.6 voxels thick at 128^3, so its
// projections are held to the bound measured for it (2.0 % at 128^3, first
// order in the voxel size like the balls').
TEST_F(ForwardProjector, ConeBeamMatchesTheExactChordsAndConvergesWithTheGrid)
{
  tomoPhantom::Phantom3D balls = tomoPhantom::UniformBall(35.0, 1.0);
  balls.Add(tomoPhantom::PointBall({9.0, -6.0, 11.0}, 8.0, 0.5).Shapes().front());
  struct Object
  {
    const char* Name;
    tomoPhantom::Phantom3D Phantom;
    double Bound;
  };
  const Object objects[] = {{"balls", balls, 0.01},
                            {"head", tomoPhantom::SheppLogan3D(40.0), 0.025}};
  const ConeCase cases[] = {{"centred", 0.0, 0.0, 0.0}, {"offsets, start 37", 37.0, 5.25, -3.5}};
  for (const Object& object : objects)
  {
    for (const ConeCase& c : cases)
    {
      ConeScan scan;
      scan.StartAngle = c.StartAngle;
      scan.EndAngle = c.StartAngle + 360.0;
      scan.ColumnOffset = c.ColumnOffset;
      scan.RowOffset = c.RowOffset;
      const std::vector<float> exact =
        tomoPhantom::ConeBeamProjector(scan.Phantom()).Scan(object.Phantom);
      double errors[2] = {};
      const int sizes[2] = {64, 128};
      for (int s = 0; s < 2; ++s)
      {
        const tomoVoxelGrid grid = CubeGrid(sizes[s], 44.0);
        const std::vector<float> volume =
          tomoPhantom::Rasterizer::Rasterize(object.Phantom, PhantomGrid(grid), 3);
        errors[s] = RelativeRmse(ConeProject(scan, grid, volume), exact);
      }
      std::printf("cone beam, %s, %s: relative RMSE %.5f at 64^3, %.5f at 128^3 (ratio %.2f)\n",
                  object.Name, c.Name, errors[0], errors[1], errors[0] / errors[1]);
      EXPECT_LE(errors[1], object.Bound) << object.Name << ", " << c.Name;
      EXPECT_GE(errors[0] / errors[1], 1.7) << object.Name << ", " << c.Name;
    }
  }
}

// A box of ones: every ray integral is the length of the ray's chord through
// the box, computed here from the phantom library's scan geometry.
TEST_F(ForwardProjector, ConeBeamOfAConstantBoxGivesItsChordLengths)
{
  tomoVoxelGrid grid = CubeGrid(40, 30.0);
  grid.Fov[0] = -35.0;  // not centred, not cubic voxels
  grid.Fov[5] = 20.0;
  grid.Slices = 30;
  const std::vector<float> ones(grid.Size(), 1.0f);
  ConeScan scan;
  scan.Columns = 64;
  scan.Rows = 48;
  scan.Projections = 5;
  scan.StartAngle = 11.0;
  scan.EndAngle = 11.0 + 200.0;
  scan.ColumnOffset = -6.5;
  scan.RowOffset = 3.25;
  const std::vector<float> out = ConeProject(scan, grid, ones);
  const tomoPhantom::ConeBeamGeometry g = scan.Phantom();
  double worst = 0.0;
  std::size_t i = 0;
  for (int p = 0; p < g.projections; ++p)
  {
    const tomoPhantom::Vec3 s = g.Source(p);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c, ++i)
      {
        const tomoPhantom::Vec3 d = g.DetectorPoint(p, r, c);
        const double dir[3] = {d.x - s.x, d.y - s.y, d.z - s.z};
        const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        const double from[3] = {s.x, s.y, s.z};
        double t0 = 0.0, t1 = 1e30;
        for (int k = 0; k < 3; ++k)
        {
          const double u = dir[k] / len;
          if (std::fabs(u) < 1e-15)
          {
            if (from[k] < grid.Fov[2 * k] || from[k] > grid.Fov[2 * k + 1])
              t1 = -1.0;
            continue;
          }
          double a = (grid.Fov[2 * k] - from[k]) / u, b = (grid.Fov[2 * k + 1] - from[k]) / u;
          if (a > b)
            std::swap(a, b);
          t0 = std::max(t0, a);
          t1 = std::min(t1, b);
        }
        const double chord = std::max(0.0, t1 - t0);
        worst = std::max(worst, std::fabs(out[i] - chord));
      }
  }
  std::printf("constant box: largest chord error %.2e\n", worst);
  // Single-precision ray set-up over chords of up to 90 units.
  EXPECT_LT(worst, 2e-3);
}

TEST_F(ForwardProjector, FanBeamStackMatchesTheExactChordsSliceBySlice)
{
  tomoPhantom::Phantom2D disks = tomoPhantom::UniformDisk(35.0, 1.0);
  disks.Add(tomoPhantom::PointDisk({9.0, -6.0}, 8.0, 0.5).Shapes().front());
  struct Object
  {
    const char* Name;
    tomoPhantom::Phantom2D Phantom;
    double Bound;
  };
  // The head's skull is 1.6 pixels thick at 128^2: its bound is the measured
  // 1.3 %, the disks' 1 %.
  const Object objects[] = {{"disks", disks, 0.01}, {"head", tomoPhantom::SheppLogan2D(40.0), 0.015}};
  const std::vector<double> scales = {1.0, 0.5};
  FanScan scan;
  scan.StartAngle = 23.0;
  scan.EndAngle = 23.0 + 360.0;
  scan.ChannelOffset = 7;
  for (const Object& object : objects)
  {
    const std::vector<float> exact =
      tomoPhantom::FanBeamProjector(scan.Phantom()).Stack(object.Phantom, scales);
    double errors[2] = {};
    const int sizes[2] = {128, 256};
    for (int s = 0; s < 2; ++s)
    {
      tomoPhantom::Grid2D plane;
      plane.x0 = plane.y0 = -44.0;
      plane.x1 = plane.y1 = 44.0;
      plane.width = plane.height = sizes[s];
      const std::vector<float> slice = tomoPhantom::Rasterizer::Rasterize(object.Phantom, plane, 3);
      std::vector<float> volume;
      for (double scale : scales)
        for (float v : slice)
          volume.push_back(static_cast<float>(v * scale));
      tomoVoxelGrid grid = CubeGrid(sizes[s], 44.0);
      grid.Slices = 2;
      Handle<tomo2DForwardProjectionUsingGPU> fp(new tomo2DForwardProjectionUsingGPU);
      fp->SetGeometry(scan.Library(), grid);
      ASSERT_TRUE(fp->CreateTexture());
      std::vector<float> out(fp->GetProjectionSize());
      ASSERT_EQ(out.size(), exact.size());
      fp->Project(volume.data(), out.data());
      errors[s] = RelativeRmse(out, exact);
    }
    std::printf("fan beam, %s: relative RMSE %.5f at 128^2, %.5f at 256^2 (ratio %.2f)\n",
                object.Name, errors[0], errors[1], errors[0] / errors[1]);
    EXPECT_LE(errors[0], object.Bound) << object.Name;
    EXPECT_GE(errors[0] / errors[1], 1.7) << object.Name;
  }
}

// A volume cut into slabs of a few slices projects as one texture does (the
// midpoint steps differ per slab, so not bit for bit).
TEST_F(ForwardProjector, SlabsAddUpToTheWholeVolume)
{
  const tomoVoxelGrid grid = CubeGrid(32, 44.0);
  const std::vector<float> volume =
    tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan3D(40.0), PhantomGrid(grid), 1);
  ConeScan scan;
  scan.Columns = scan.Rows = 48;
  scan.Projections = 4;
  scan.RowOffset = 4.0;
  const std::vector<float> whole = ConeProject(scan, grid, volume);
  const std::vector<float> slabs = ConeProject(scan, grid, volume, 5);
  const float peak = *std::max_element(whole.begin(), whole.end());
  ASSERT_GT(peak, 10.0f);
  EXPECT_LT(RelativeRmse(slabs, whole), 2e-3);
}

// <A x, y> against <x, A^T y> for random x and y: how far the voxel-driven
// transpose is from the forward projector's true adjoint (measured 1.5e-4
// cone beam, 1.9e-4 fan beam: the pair is close to, not exactly, matched).
TEST_F(ForwardProjector, TransposeAgreesWithTheForwardProjectorInTheDotProductTest)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  const auto check = [&](tomoForwardProjectionUsingGPU& fp, const char* name, double bound) {
    ASSERT_TRUE(fp.CreateTexture());
    std::vector<float> x(fp.GetVolumeSize()), y(fp.GetProjectionSize());
    for (float& v : x)
      v = uniform(random);
    for (float& v : y)
      v = uniform(random);
    std::vector<float> ax(y.size()), aty(x.size());
    fp.Project(x.data(), ax.data());
    fp.BackProject(y.data(), aty.data());
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i)
      left += static_cast<double>(ax[i]) * y[i];
    for (std::size_t i = 0; i < x.size(); ++i)
      right += static_cast<double>(x[i]) * aty[i];
    const double mismatch = std::fabs(left - right) / std::fabs(left);
    std::printf("%s: <Ax,y> = %.6e, <x,A^T y> = %.6e, relative mismatch %.2e\n", name, left, right,
                mismatch);
    EXPECT_LT(mismatch, bound) << name;
  };
  ConeScan cone;
  cone.Columns = cone.Rows = 64;
  cone.Projections = 12;
  cone.ColumnOffset = 2.5;
  Handle<tomo3DForwardProjectionUsingGPU> fp3(new tomo3DForwardProjectionUsingGPU);
  fp3->SetGeometry(cone.Library(), CubeGrid(48, 44.0));
  check(*fp3, "cone beam", 1e-3);
  FanScan fan;
  fan.Projections = 30;
  tomoVoxelGrid grid = CubeGrid(96, 44.0);
  grid.Slices = 3;
  Handle<tomo2DForwardProjectionUsingGPU> fp2(new tomo2DForwardProjectionUsingGPU);
  fp2->SetGeometry(fan.Library(), grid);
  check(*fp2, "fan beam", 1e-3);
}

// What a run keeps is counted before it starts and refused with the figures
// when it does not fit; no GPU object is made for that.
TEST_F(ForwardProjector, IterationsThatDoNotFitAreRefusedWithTheirFigures)
{
  ConeScan scan;
  scan.Columns = scan.Rows = 256;
  scan.Projections = 360;
  Handle<tomo3DForwardProjectionUsingGPU> fp(new tomo3DForwardProjectionUsingGPU);
  fp->SetGeometry(scan.Library(), CubeGrid(256, 44.0));
  tomoIterativeSettings settings;
  settings.Method = tomoIterativeMethod::Cgls;
  const tomoIterativeReconstruction run(settings);
  // CGLS: 3 projection-sized and 3 volume-sized float vectors (with the volume).
  const std::uint64_t needed = 4ull * (3ull * 360 * 256 * 256 + 3ull * 256 * 256 * 256);
  EXPECT_EQ(run.HostBytes(fp->GetVolumeSize(), fp->GetProjectionSize()) + 4ull * 256 * 256 * 256,
            needed);
  const std::string refusal = run.CheckMemory(*fp, needed - 1);
  EXPECT_NE(refusal.find("cgls needs " + std::to_string(needed >> 20) + " MiB"), std::string::npos)
    << refusal;
  EXPECT_EQ(run.CheckMemory(*fp, needed), "");
}
