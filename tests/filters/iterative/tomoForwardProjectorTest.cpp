// The GPU forward projectors against the exact ray integrals of the analytic
// phantoms, sampled on the voxel grid with supersampling, and the transpose
// against the forward projector (the dot-product test).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tomo2DForwardProjectionUsingGPU.h"
#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoConeBeamOrbit.h"
#include "tomoIterativeReconstruction.h"
#include "tomoIdealConeProjection.h"
#include "tomoIterativeTestSupport.h"
#include "tomoMessageBox.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Grid2D.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace iterative;

namespace {
struct Deleter {
  void operator()(tomoObject* o) const { o->Delete(); }
};
template <class T>
using Handle = std::unique_ptr<T, Deleter>;

class ForwardProjector : public ::testing::Test {
 protected:
  void SetUp() override {
    tomoSetMessageBoxHandler([](const char* text, const char*) { std::fprintf(stderr, "%s\n", text); });
  }
};

std::vector<float> ConeProject(const ConeScan& scan, const tomoVoxelGrid& grid,
                               const std::vector<float>& volume, int slabLimit = 0) {
  Handle<tomo3DForwardProjectionUsingGPU> fp(new tomo3DForwardProjectionUsingGPU);
  fp->SetGeometry(scan.Library(), grid);
  fp->SetSlabLimit(slabLimit);
  EXPECT_TRUE(fp->CreateTexture());
  std::vector<float> out(fp->GetProjectionSize());
  fp->Project(volume.data(), out.data());
  return out;
}

struct ConeCase {
  const char* Name;
  double StartAngle;
  double ColumnOffset;
  double RowOffset;
};
}  // namespace

// A ball with an off-centre ball inside, several voxels across: its
// projections within 1 % of the exact chords at 128^3, the error falling
// with the voxel size.  The head's skull is 1.6 voxels thick at 128^3, so its
// projections are held to the bound measured for it (2.0 % at 128^3, first
// order in the voxel size like the balls'), which is its rasterised volume's:
// the ideal projector of that volume gives the same (next test).
TEST_F(ForwardProjector, ConeBeamMatchesTheExactChordsAndConvergesWithTheGrid) {
  tomoPhantom::Phantom3D balls = tomoPhantom::UniformBall(35.0, 1.0);
  balls.Add(tomoPhantom::PointBall({9.0, -6.0, 11.0}, 8.0, 0.5).Shapes().front());
  struct Object {
    const char* Name;
    tomoPhantom::Phantom3D Phantom;
    double Bound;
  };
  const Object objects[] = {{"balls", balls, 0.01}, {"head", tomoPhantom::SheppLogan3D(40.0), 0.025}};
  const ConeCase cases[] = {{"centred", 0.0, 0.0, 0.0}, {"offsets, start 37", 37.0, 5.25, -3.5}};
  for (const Object& object : objects) {
    for (const ConeCase& c : cases) {
      ConeScan scan;
      scan.StartAngle = c.StartAngle;
      scan.EndAngle = c.StartAngle + 360.0;
      scan.ColumnOffset = c.ColumnOffset;
      scan.RowOffset = c.RowOffset;
      const std::vector<float> exact = tomoPhantom::ConeBeamProjector(scan.Phantom()).Scan(object.Phantom);
      double errors[2] = {};
      const int sizes[2] = {64, 128};
      for (int s = 0; s < 2; ++s) {
        const tomoVoxelGrid grid = CubeGrid(sizes[s], 44.0);
        const std::vector<float> volume =
            tomoPhantom::Rasterizer::Rasterize(object.Phantom, PhantomGrid(grid), 3);
        errors[s] = RelativeRmse(ConeProject(scan, grid, volume), exact);
      }
      std::printf("cone beam, %s, %s: relative RMSE %.5f at 64^3, %.5f at 128^3 (ratio %.2f)\n", object.Name,
                  c.Name, errors[0], errors[1], errors[0] / errors[1]);
      EXPECT_LE(errors[1], object.Bound) << object.Name << ", " << c.Name;
      EXPECT_GE(errors[0] / errors[1], 1.7) << object.Name << ", " << c.Name;
    }
  }
}

// Where the error against the exact chords comes from: the ideal projector
// of the same rasterised volume (tomoIdealConeProjection: the exact integral
// of its trilinear interpolant along every ray, in double precision on the
// processor) against the same exact chords is the grid's share, which no
// projector of that volume can go below; the GPU projector against the ideal
// one is the projector's own share.  The ideal projector is first checked on
// a field it integrates by hand: a linear field along rays between the
// outermost voxel centres (integral = length x value at the middle) and a
// constant box (integral = the chord).  Measured (8 views of 96^2, relative
// RMSE): against the exact chords the ideal projector gives balls 1.494 % at
// 64^3, 0.678 % at 128^3, head 3.913 % and 1.984 %, the GPU the same to the
// fourth digit; the GPU against the ideal projector balls 0.0145 % and
// 0.0072 %, head 0.0316 % and 0.0175 %.  The head's 2 % is its rasterised
// volume's (1 or 7^3 subsamples instead of 3^3: 2.008 % and 2.011 % ideal at
// 128^3): the 1 % the balls meet is out of reach of any projector of it.
TEST_F(ForwardProjector, ConeBeamErrorIsTheGridsAndTheProjectorFollowsTheIdealOne) {
  {
    // Voxels of 1, centres from -11.5 to 11.5; the field x y + z, which
    // trilinear interpolation reproduces between the centres.
    const tomoVoxelGrid grid = CubeGrid(24, 12.0);
    std::vector<float> field(grid.Size()), ones(grid.Size(), 1.0f);
    for (int k = 0; k < 24; ++k)
      for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 24; ++i)
          field[(static_cast<std::size_t>(k) * 24 + j) * 24 + i] =
              static_cast<float>((i - 11.5) * (j - 11.5) + (k - 11.5));
    // Along x = y = u at z = 2.3: u^2 + 2.3 between the centres, the value at
    // the outermost centre (132.25 + 2.3) over the half voxel beyond each.
    const double expected = std::sqrt(2.0) * (132.25 + 24.0 * 2.3 + 2.0 * std::pow(11.5, 3) / 3.0);
    EXPECT_NEAR(IdealConeProjection(grid, field).Ray({-30.0, -30.0, 2.3}, {0.0, 0.0, 2.3}), expected,
                1e-9 * expected);
    // A constant box: the chord, here along a diagonal from outside.
    EXPECT_NEAR(IdealConeProjection(grid, ones).Ray({-30.0, -30.0, -30.0}, {0.0, 0.0, 0.0}),
                24.0 * std::sqrt(3.0), 1e-9);
  }
  tomoPhantom::Phantom3D balls = tomoPhantom::UniformBall(35.0, 1.0);
  balls.Add(tomoPhantom::PointBall({9.0, -6.0, 11.0}, 8.0, 0.5).Shapes().front());
  struct Object {
    const char* Name;
    tomoPhantom::Phantom3D Phantom;
  };
  const Object objects[] = {{"balls", balls}, {"head", tomoPhantom::SheppLogan3D(40.0)}};
  const ConeScan scan;
  for (const Object& object : objects) {
    const std::vector<float> exact = tomoPhantom::ConeBeamProjector(scan.Phantom()).Scan(object.Phantom);
    for (int n : {64, 128}) {
      const tomoVoxelGrid grid = CubeGrid(n, 44.0);
      const std::vector<float> volume =
          tomoPhantom::Rasterizer::Rasterize(object.Phantom, PhantomGrid(grid), 3);
      const std::vector<float> ideal = IdealConeProjection(grid, volume).Scan(scan.Phantom());
      const std::vector<float> gpu = ConeProject(scan, grid, volume);
      const double idealError = RelativeRmse(ideal, exact), gpuError = RelativeRmse(gpu, exact),
                   gpuToIdeal = RelativeRmse(gpu, ideal);
      std::printf(
          "cone beam, %s at %d^3: relative RMSE against the exact chords ideal %.5f, GPU %.5f; GPU "
          "against ideal %.6f\n",
          object.Name, n, idealError, gpuError, gpuToIdeal);
      // The projector's share: measured at most 3.2e-4 at 64^3 and 1.8e-4 at 128^3.
      EXPECT_LE(gpuToIdeal, n == 64 ? 5e-4 : 2.5e-4) << object.Name << " at " << n;
      if (n == 128) {
        // The grid's share: below 1 % for the balls, not for the head's thin skull.
        if (std::string(object.Name) == "balls")
          EXPECT_LT(idealError, 0.01);
        else
          EXPECT_GT(idealError, 0.01);
      }
    }
  }
}

// An irregular orbit: uneven angles with a gap, source and detector offsets,
// varying distances, an out-of-plane tilt and an in-plane turn.  Every
// projection is compared with the phantom's exact integrals along that
// projection's own rays (source to pixel centre of its frame), and the error
// falls with the voxel as on a circle; the same orbit given as matrices
// projects the same.
TEST_F(ForwardProjector, IrregularOrbitMatchesTheExactChordsAlongEveryProjectionsOwnRays) {
  tomoPhantom::Phantom3D balls = tomoPhantom::UniformBall(35.0, 1.0);
  balls.Add(tomoPhantom::PointBall({9.0, -6.0, 11.0}, 8.0, 0.5).Shapes().front());
  ConeScan scan;
  tomoConeBeamOrbitParameters q;
  q.Angles = {3.0, 41.5, 80.0, 95.0, 170.0, 212.25, 250.0, 300.0, 333.0};  // a gap of 75
  for (std::size_t p = 0; p < q.Angles.size(); ++p) {
    const double t = static_cast<double>(p);
    q.SourceToCenter.push_back(500.0 + 7.0 * std::sin(t));
    q.SourceToDetector.push_back(800.0 - 9.0 * std::cos(t));
    q.SourceOffsetX.push_back(4.0 * std::sin(2.0 * t));
    q.SourceOffsetY.push_back(-3.0 + 0.5 * t);
    q.DetectorOffsetX.push_back(6.0 * std::cos(t));
    q.DetectorOffsetY.push_back(2.5 - 0.3 * t);
    q.OutOfPlaneAngle.push_back(4.0 * std::sin(t));
    q.InPlaneAngle.push_back(3.0 * std::cos(3.0 * t));
  }
  std::string problem;
  const tomoConeBeamOrbit orbit = tomoConeBeamOrbit::FromParameters(scan.Library(), q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(orbit.Regular());
  std::vector<float> exact;
  for (int p = 0; p < orbit.Projections(); ++p) {
    const tomoProjectionFrame& f = orbit.Frame(p);
    for (int r = 0; r < orbit.Rows(); ++r)
      for (int c = 0; c < orbit.Columns(); ++c) {
        const std::array<double, 3> pixel = f.PixelCentre(c, r);
        exact.push_back(static_cast<float>(
            balls.RayIntegral({f.Source[0], f.Source[1], f.Source[2]}, {pixel[0], pixel[1], pixel[2]})));
      }
  }
  std::vector<std::array<double, 12>> matrices;
  for (int p = 0; p < orbit.Projections(); ++p) matrices.push_back(orbit.Matrix(p));
  const tomoConeBeamOrbit fromMatrices = tomoConeBeamOrbit::FromMatrices(
      matrices, orbit.Columns(), orbit.Rows(), orbit.Frame(0).ColumnPitch(), problem);
  ASSERT_TRUE(problem.empty()) << problem;
  const auto project = [](const tomoConeBeamOrbit& o, const tomoVoxelGrid& grid,
                          const std::vector<float>& volume) {
    Handle<tomo3DForwardProjectionUsingGPU> fp(new tomo3DForwardProjectionUsingGPU);
    fp->SetOrbit(o, grid);
    EXPECT_TRUE(fp->CreateTexture());
    std::vector<float> out(fp->GetProjectionSize());
    fp->Project(volume.data(), out.data());
    return out;
  };
  double errors[2] = {};
  const int sizes[2] = {64, 128};
  for (int s = 0; s < 2; ++s) {
    const tomoVoxelGrid grid = CubeGrid(sizes[s], 44.0);
    const std::vector<float> volume = tomoPhantom::Rasterizer::Rasterize(balls, PhantomGrid(grid), 3);
    const std::vector<float> out = project(orbit, grid, volume);
    errors[s] = RelativeRmse(out, exact);
    if (s == 0) {
      const double matrixError = RelativeRmse(project(fromMatrices, grid, volume), out);
      std::printf("irregular orbit as matrices against as parameters: relative RMSE %.2e\n", matrixError);
      EXPECT_LT(matrixError, 1e-4);
    }
  }
  std::printf("irregular orbit, balls: relative RMSE %.5f at 64^3, %.5f at 128^3 (ratio %.2f)\n", errors[0],
              errors[1], errors[0] / errors[1]);
  EXPECT_LE(errors[1], 0.01);
  EXPECT_GE(errors[0] / errors[1], 1.7);
}

// A circle given as an orbit gives the circular views (cone and fan beam,
// with offsets): two constructions of the same rays.
TEST_F(ForwardProjector, CircularOrbitsGiveTheCircularViews) {
  const auto same = [](const tomoProjectionGeometry& a, const tomoProjectionGeometry& b, const char* name) {
    ASSERT_EQ(a.Views.size(), b.Views.size()) << name;
    EXPECT_EQ(a.Columns, b.Columns) << name;
    EXPECT_EQ(a.Rows, b.Rows) << name;
    EXPECT_EQ(a.RowsAreSlices, b.RowsAreSlices) << name;
    double worst = 0.0;
    for (std::size_t p = 0; p < a.Views.size(); ++p) {
      const tomoProjectionView& u = a.Views[p];
      const tomoProjectionView& v = b.Views[p];
      for (int k = 0; k < 3; ++k) {
        for (const double d : {u.Source[k] - v.Source[k], u.SourceRowStep[k] - v.SourceRowStep[k],
                               u.DetectorOrigin[k] - v.DetectorOrigin[k], u.ColumnStep[k] - v.ColumnStep[k],
                               u.RowStep[k] - v.RowStep[k]})
          worst = std::max(worst, std::fabs(d));
      }
    }
    EXPECT_LT(worst, 1e-4) << name;  // lengths of hundreds; the geometries keep floats
  };
  ConeScan cone;
  cone.Projections = 7;
  cone.StartAngle = 23.0;
  cone.EndAngle = 23.0 + 200.0;
  cone.ColumnOffset = 3.5;
  cone.RowOffset = -2.25;
  same(tomoProjectionGeometry::Orbit(tomoConeBeamOrbit::Circle(cone.Library())),
       tomoProjectionGeometry::CircularCone(cone.Library()), "cone beam");
  FanScan fan;
  fan.Projections = 9;
  fan.StartAngle = 15.0;
  fan.EndAngle = 375.0;
  fan.ChannelOffset = 3;
  std::vector<double> angles;
  for (int p = 0; p < fan.Projections; ++p) angles.push_back(fan.StartAngle + p * 40.0);
  std::string problem;
  const tomoConeBeamOrbit fanOrbit = tomoConeBeamOrbit::FanBeam(fan.Library(), angles, {}, {}, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  same(tomoProjectionGeometry::FanOrbit(fanOrbit, 4, -2.0, 1.0),
       tomoProjectionGeometry::CircularFan(fan.Library(), 4, -2.0, 1.0), "fan beam");
}

// A box of ones: every ray integral is the length of the ray's chord through
// the box, computed here from the phantom library's scan geometry.
TEST_F(ForwardProjector, ConeBeamOfAConstantBoxGivesItsChordLengths) {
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
  for (int p = 0; p < g.projections; ++p) {
    const tomoPhantom::Vec3 s = g.Source(p);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c, ++i) {
        const tomoPhantom::Vec3 d = g.DetectorPoint(p, r, c);
        const double dir[3] = {d.x - s.x, d.y - s.y, d.z - s.z};
        const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        const double from[3] = {s.x, s.y, s.z};
        double t0 = 0.0, t1 = 1e30;
        for (int k = 0; k < 3; ++k) {
          const double u = dir[k] / len;
          if (std::fabs(u) < 1e-15) {
            if (from[k] < grid.Fov[2 * k] || from[k] > grid.Fov[2 * k + 1]) t1 = -1.0;
            continue;
          }
          double a = (grid.Fov[2 * k] - from[k]) / u, b = (grid.Fov[2 * k + 1] - from[k]) / u;
          if (a > b) std::swap(a, b);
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

TEST_F(ForwardProjector, FanBeamStackMatchesTheExactChordsSliceBySlice) {
  tomoPhantom::Phantom2D disks = tomoPhantom::UniformDisk(35.0, 1.0);
  disks.Add(tomoPhantom::PointDisk({9.0, -6.0}, 8.0, 0.5).Shapes().front());
  struct Object {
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
  for (const Object& object : objects) {
    const std::vector<float> exact =
        tomoPhantom::FanBeamProjector(scan.Phantom()).Stack(object.Phantom, scales);
    double errors[2] = {};
    const int sizes[2] = {128, 256};
    for (int s = 0; s < 2; ++s) {
      tomoPhantom::Grid2D plane;
      plane.x0 = plane.y0 = -44.0;
      plane.x1 = plane.y1 = 44.0;
      plane.width = plane.height = sizes[s];
      const std::vector<float> slice = tomoPhantom::Rasterizer::Rasterize(object.Phantom, plane, 3);
      std::vector<float> volume;
      for (double scale : scales)
        for (float v : slice) volume.push_back(static_cast<float>(v * scale));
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
    std::printf("fan beam, %s: relative RMSE %.5f at 128^2, %.5f at 256^2 (ratio %.2f)\n", object.Name,
                errors[0], errors[1], errors[0] / errors[1]);
    EXPECT_LE(errors[0], object.Bound) << object.Name;
    EXPECT_GE(errors[0] / errors[1], 1.7) << object.Name;
  }
}

// A volume cut into slabs of a few slices projects as one texture does (the
// midpoint steps differ per slab, so not bit for bit).
TEST_F(ForwardProjector, SlabsAddUpToTheWholeVolume) {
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

// <A x, y> against <x, A^T y> for random x and y, for both transposes.  The
// voxel-driven one weights each voxel by the density of rays there, the
// transpose of the ray integrals only up to their sampling (measured
// 1.5e-4 cone beam, 1.9e-4 fan beam); the ray-driven one scatters along the
// forward program's own samples, so only single-precision rounding of the
// two sums separates them (measured at most 3e-8; single-precision sums of
// 10^5 terms).  Offsets move the rays off the grid's symmetry; a
// slab limit cuts the volume so that every ray is clipped per slab.
TEST_F(ForwardProjector, TransposeAgreesWithTheForwardProjectorInTheDotProductTest) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  const auto check = [&](tomoForwardProjectionUsingGPU& fp, const std::string& name) {
    ASSERT_TRUE(fp.CreateTexture());
    std::vector<float> x(fp.GetVolumeSize()), y(fp.GetProjectionSize());
    for (float& v : x) v = uniform(random);
    for (float& v : y) v = uniform(random);
    std::vector<float> ax(y.size()), aty(x.size());
    fp.Project(x.data(), ax.data());
    double left = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) left += static_cast<double>(ax[i]) * y[i];
    for (const tomoTransposeKind kind : {tomoTransposeKind::VoxelDriven, tomoTransposeKind::RayDriven}) {
      const bool matched = kind == tomoTransposeKind::RayDriven;
      fp.SetTranspose(kind);
      fp.BackProject(y.data(), aty.data());
      double right = 0.0;
      for (std::size_t i = 0; i < x.size(); ++i) right += static_cast<double>(x[i]) * aty[i];
      const double mismatch = std::fabs(left - right) / std::fabs(left);
      std::printf("%s, %s: <Ax,y> = %.8e, <x,A^T y> = %.8e, relative mismatch %.2e\n", name.c_str(),
                  matched ? "ray-driven" : "voxel-driven", left, right, mismatch);
      EXPECT_LT(mismatch, matched ? 1e-6 : 1e-3) << name << (matched ? ", ray-driven" : ", voxel-driven");
    }
  };
  struct ConeCase {
    const char* Name;
    double ColumnOffset, RowOffset, StartAngle;
    int SlabLimit;
  };
  for (const ConeCase& c : {ConeCase{"cone beam, column offset 2.5", 2.5, 0.0, 0.0, 0},
                            ConeCase{"cone beam, offsets 5.25 and -3.5, start 37", 5.25, -3.5, 37.0, 0},
                            ConeCase{"cone beam, slabs of 7 slices", 1.5, 2.0, 11.0, 7}}) {
    ConeScan cone;
    cone.Columns = cone.Rows = 64;
    cone.Projections = 12;
    cone.ColumnOffset = c.ColumnOffset;
    cone.RowOffset = c.RowOffset;
    cone.StartAngle = c.StartAngle;
    cone.EndAngle = c.StartAngle + 360.0;
    Handle<tomo3DForwardProjectionUsingGPU> fp3(new tomo3DForwardProjectionUsingGPU);
    fp3->SetGeometry(cone.Library(), CubeGrid(48, 44.0));
    fp3->SetSlabLimit(c.SlabLimit);
    check(*fp3, c.Name);
  }
  for (const int offset : {0, 3}) {
    FanScan fan;
    fan.Projections = 30;
    fan.ChannelOffset = offset;
    fan.StartAngle = 20.0 * offset;
    fan.EndAngle = fan.StartAngle + 360.0;
    tomoVoxelGrid grid = CubeGrid(96, 44.0);
    grid.Slices = 3;
    Handle<tomo2DForwardProjectionUsingGPU> fp2(new tomo2DForwardProjectionUsingGPU);
    fp2->SetGeometry(fan.Library(), grid);
    check(*fp2, "fan beam, channel offset " + std::to_string(offset));
  }
}

// What a run keeps is counted before it starts and refused with the figures
// when it does not fit; no GPU object is made for that.
TEST_F(ForwardProjector, IterationsThatDoNotFitAreRefusedWithTheirFigures) {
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
  EXPECT_EQ(run.HostBytes(fp->GetVolumeSize(), fp->GetProjectionSize()) + 4ull * 256 * 256 * 256, needed);
  // CGLS runs the ray-driven transpose, whose threads sum into volumes of
  // their own.
  const std::uint64_t all = needed + fp->GetTransposeHostBytes(tomoTransposeKind::RayDriven);
  EXPECT_EQ(fp->GetTransposeHostBytes(tomoTransposeKind::VoxelDriven), 0u);
  const std::string refusal = run.CheckMemory(*fp, all - 1);
  EXPECT_NE(refusal.find("cgls needs " + std::to_string(all >> 20) + " MiB"), std::string::npos) << refusal;
  EXPECT_EQ(run.CheckMemory(*fp, all), "");
}
