// Both cone-beam filters on scans whose projections each have a geometry of
// their own, against the exact projections of analytic phantoms along each
// projection's own rays: RTK's FDK test with its source offsets, a jittered
// circle with projections missing, a tilted orbit and a turned detector, and
// one scan given as parameters and as matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tomoConeBeamOrbit.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::Peak;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;
using tomoPhantom::Mask;
using tomoPhantom::Metrics;

namespace {
std::string KindName(const ::testing::TestParamInfo<FilterKind>& info) { return conebeam::Name(info.param); }

double Rmse(const std::vector<float>& a, const std::vector<float>& b, const Mask& mask) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (mask[i]) {
      const double d = static_cast<double>(a[i]) - b[i];
      sum += d * d;
      ++n;
    }
  return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : INFINITY;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return INFINITY;
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
    worst = std::isnan(d) ? INFINITY : std::max(worst, d);
  }
  return worst;
}

// The voxels every projection of the orbit sees: their centres project inside
// the detector's outer edges.
Mask OrbitFieldOfView(const tomoPhantom::Grid3D& grid, const tomoConeBeamOrbit& orbit) {
  std::vector<std::array<double, 12>> matrices;
  for (int p = 0; p < orbit.Projections(); ++p) matrices.push_back(orbit.Matrix(p));
  const double columns = orbit.Columns(), rows = orbit.Rows();
  return Mask::AtVoxelCentres(grid, [&](double x, double y, double z) {
    for (const std::array<double, 12>& m : matrices) {
      const double w = m[8] * x + m[9] * y + m[10] * z + m[11];
      const double c = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
      const double r = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
      if (!(w > 0.0) || c < -0.5 || c > columns - 0.5 || r < -0.5 || r > rows - 0.5) return false;
    }
    return true;
  });
}

// The centre of mass of the positive voxels inside `mask`, in volume
// coordinates.
std::array<double, 3> Centroid(const std::vector<float>& volume, const tomoPhantom::Grid3D& grid,
                               const Mask& mask) {
  double sum = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  std::size_t index = 0;
  for (int k = 0; k < grid.slices; ++k)
    for (int j = 0; j < grid.plane.height; ++j)
      for (int i = 0; i < grid.plane.width; ++i, ++index) {
        const double v = volume[index];
        if (!mask[index] || !(v > 0.0)) continue;
        sum += v;
        cx += v * grid.plane.X(i);
        cy += v * grid.plane.Y(j);
        cz += v * grid.Z(k);
      }
  return {cx / sum, cy / sum, cz / sum};
}

class ConeBeamOrbitRuns : public ::testing::TestWithParam<FilterKind> {};

const auto BothFilters = ::testing::Values(FilterKind::Fast, FilterKind::CT);
}  // namespace

// RTK's FDK test as it sets it up (rtkfdktest.cxx): 180 projections over the
// full circle, the source at 600 from the axis with offsets (20, 15), the
// detector at 1200, 128 x 128 pixels of 4, 128^3 voxels of 2, the density-2
// Shepp-Logan scaled by 116; measured as RTK measures it (the whole grid after
// the field-of-view mask, peak 2), with the plain ramp (tomorecon's default).
// Measured with both filters and both engines: 0.0248 per voxel and 27.14 dB.
TEST_P(ConeBeamOrbitRuns, RtkFdkTestWithSourceOffsets) {
  Scan scan;
  scan.Columns = scan.Rows = 128;
  scan.Projections = 180;
  scan.SourceToCenter = 600.0;
  scan.SourceToDetector = 1200.0;
  scan.DetectorWidth = scan.DetectorHeight = 128 * 4.0;
  scan.Width = scan.Height = scan.Slices = 128;
  for (int k = 0; k < 6; ++k) scan.Fov[k] = k % 2 == 0 ? -128.0 : 128.0;
  tomoConeBeamOrbitParameters q;
  for (int p = 0; p < scan.Projections; ++p) q.Angles.push_back(90.0 + p * 360.0 / scan.Projections);
  q.SourceOffsetX.assign(q.Angles.size(), 20.0);
  q.SourceOffsetY.assign(q.Angles.size(), 15.0);
  std::string problem;
  RunOptions options;
  options.Orbit = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  options.Weighting.RampWindow = tomoRampWindow::RamLak;

  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(116.0);
  const std::vector<float> projections = scan.Project(head, options.Orbit);
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const Mask fieldOfView = OrbitFieldOfView(grid, options.Orbit);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 1);
  // The GPU engine and the processor engine, which reads the same matrices.
  for (const tomoGpuEngineKind engine : {tomoGpuEngineKind::Layered, tomoGpuEngineKind::Native}) {
    const char* engineName = engine == tomoGpuEngineKind::Native ? "native" : "layered";
    options.Engine = engine;
    const RunResult run = conebeam::Run(GetParam(), scan, projections, options);
    ASSERT_TRUE(run.Succeeded) << engineName << ": " << (run.Messages.empty() ? "" : run.Messages.front());
    std::vector<float> masked = run.Volume;
    for (std::size_t i = 0; i < masked.size(); ++i)
      if (!fieldOfView[i]) masked[i] = 0.0f;
    const Mask whole = Mask::All(truth.size());
    const double meanError = Metrics::MeanAbsoluteError(masked, truth, whole);
    const double psnr = Metrics::Psnr(masked, truth, whole, 2.0);
    std::cout << conebeam::Name(GetParam()) << " " << engineName << ": error per voxel " << meanError
              << ", PSNR " << psnr << " dB\n";
    RecordProperty(std::string("MeanError_") + engineName, std::to_string(meanError));
    RecordProperty(std::string("Psnr_") + engineName, std::to_string(psnr));
    EXPECT_LE(meanError, 0.0255) << engineName;
    EXPECT_GE(psnr, 27.0) << engineName;
  }
}

// 360 projections over a full turn, each angle off by up to 0.4 degrees and
// five projections missing, against the regular scan of the same phantom:
// reconstructed at their own angles the error is the regular scan's; taken
// for a regular circle it is clearly worse.  Measured with both filters: RMSE
// 0.0506 regular, 0.0508 at the own angles, 0.0538 taken as regular; from the
// regular scan's volume 0.0042 against 0.0147.
TEST_P(ConeBeamOrbitRuns, JitteredScanWithMissingProjections) {
  Scan scan;
  scan.Columns = scan.Rows = 128;
  scan.Projections = 360;
  scan.Width = scan.Height = 96;
  scan.Slices = 32;
  scan.Fov[0] = scan.Fov[2] = -60.0;
  scan.Fov[1] = scan.Fov[3] = 60.0;
  scan.Fov[4] = -20.0;
  scan.Fov[5] = 20.0;
  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(40.0);
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 3);
  const Mask inside = Mask::Cylinder(grid, 43.5);

  const RunResult regular = conebeam::Run(GetParam(), scan, scan.Project(head));
  ASSERT_TRUE(regular.Succeeded);

  std::mt19937 random(2026);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  const int missing[5] = {17, 90, 91, 200, 333};
  tomoConeBeamOrbitParameters q;
  for (int p = 0; p < 360; ++p) {
    const double angle = p + jitter(random);
    if (std::find(std::begin(missing), std::end(missing), p) == std::end(missing)) q.Angles.push_back(angle);
  }
  Scan jittered = scan;
  jittered.Projections = static_cast<int>(q.Angles.size());
  std::string problem;
  RunOptions options;
  options.Orbit = tomoConeBeamOrbit::FromParameters(jittered.LibraryGeometry(), q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  const std::vector<float> projections = jittered.Project(head, options.Orbit);
  const RunResult own = conebeam::Run(GetParam(), jittered, projections, options);
  ASSERT_TRUE(own.Succeeded) << (own.Messages.empty() ? "" : own.Messages.front());
  const RunResult asIfRegular = conebeam::Run(GetParam(), jittered, projections);
  ASSERT_TRUE(asIfRegular.Succeeded);

  const double regularError = Rmse(regular.Volume, truth, inside);
  const double ownError = Rmse(own.Volume, truth, inside);
  const double asIfRegularError = Rmse(asIfRegular.Volume, truth, inside);
  // The distance to the regular scan's volume leaves out what both share
  // (the blur of the skull's edges).
  const double ownShift = Rmse(own.Volume, regular.Volume, inside);
  const double asIfRegularShift = Rmse(asIfRegular.Volume, regular.Volume, inside);
  std::cout << conebeam::Name(GetParam()) << ": RMSE regular " << regularError
            << ", jittered at its own angles " << ownError << " (" << ownShift
            << " from the regular volume), taken as regular " << asIfRegularError << " (" << asIfRegularShift
            << ")\n";
  RecordProperty("RegularRmse", std::to_string(regularError));
  RecordProperty("OwnAnglesRmse", std::to_string(ownError));
  RecordProperty("AsIfRegularRmse", std::to_string(asIfRegularError));
  EXPECT_LE(ownError, 1.05 * regularError);
  EXPECT_GT(asIfRegularError, 1.03 * ownError);
  EXPECT_GT(asIfRegularShift, 2.5 * ownShift);
}

// A ball off the axis scanned on a circle, on an orbit tilted out of its
// plane by 5 degrees (RTK's OutOfPlaneAngle) and with the detector turned in
// its plane by 5 degrees: each reconstructs the ball where it is (its centroid
// within a voxel) and about as well as the untilted scan.  Measured with both
// filters: centroids within 0.025 of the ball's centre (the voxel is 1.375),
// RMSE near the ball 0.0217 untilted, 0.0229 tilted, 0.0230 turned (the tilted
// source circle lies 44 below the ball's plane, the turned detector's rows
// cross the slices: both add a little cone-beam error).
TEST_P(ConeBeamOrbitRuns, TiltedOrbitAndTurnedDetectorPlaceThePhantomRight) {
  Scan scan;
  scan.Columns = scan.Rows = 128;
  scan.Projections = 180;
  scan.Width = scan.Height = 64;
  scan.Slices = 64;
  const double voxel = 88.0 / 64;
  const tomoPhantom::Vec3 centre{12.0, -8.0, 6.0};
  tomoPhantom::Phantom3D placed;
  placed.Add(tomoPhantom::Ellipsoid(centre, {10.0, 10.0, 10.0}, 0.0, 1.0));
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(placed, grid, 3);
  const Mask near = Mask::Ball(grid, centre, 16.0);

  struct Case {
    const char* Name;
    double OutOfPlane;
    double InPlane;
  };
  double untiltedError = 0.0;
  for (const Case& c :
       {Case{"untilted", 0.0, 0.0}, Case{"tilted orbit", 5.0, 0.0}, Case{"turned detector", 0.0, 5.0}}) {
    tomoConeBeamOrbitParameters q;
    for (int p = 0; p < scan.Projections; ++p) q.Angles.push_back(p * 360.0 / scan.Projections);
    q.OutOfPlaneAngle.assign(q.Angles.size(), c.OutOfPlane);
    q.InPlaneAngle.assign(q.Angles.size(), c.InPlane);
    std::string problem;
    RunOptions options;
    options.Orbit = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    const RunResult run = conebeam::Run(GetParam(), scan, scan.Project(placed, options.Orbit), options);
    ASSERT_TRUE(run.Succeeded) << c.Name;
    const std::array<double, 3> at = Centroid(run.Volume, grid, near);
    const double error = Rmse(run.Volume, truth, near);
    std::cout << conebeam::Name(GetParam()) << " " << c.Name << ": centroid (" << at[0] << ", " << at[1]
              << ", " << at[2] << "), RMSE near the ball " << error << "\n";
    EXPECT_NEAR(at[0], centre.x, voxel) << c.Name;
    EXPECT_NEAR(at[1], centre.y, voxel) << c.Name;
    EXPECT_NEAR(at[2], centre.z, voxel) << c.Name;
    if (c.OutOfPlane == 0.0 && c.InPlane == 0.0)
      untiltedError = error;
    else
      EXPECT_LE(error, 1.1 * untiltedError) << c.Name;
  }
}

// One irregular scan given as RTK's parameters and as the matrices they
// make: the same volume within 1e-6 of its peak.
TEST_P(ConeBeamOrbitRuns, ParametersAndMatricesGiveTheSameVolume) {
  Scan scan;
  scan.Columns = scan.Rows = 64;
  scan.Projections = 100;
  scan.Width = scan.Height = 48;
  scan.Slices = 16;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  tomoConeBeamOrbitParameters q;
  for (int p = 0; p < scan.Projections; ++p) {
    q.Angles.push_back(p * 3.6 + 0.5 * jitter(random));
    q.SourceOffsetX.push_back(5.0 * jitter(random));
    q.SourceOffsetY.push_back(3.0 * jitter(random));
    q.DetectorOffsetX.push_back(4.0 * jitter(random));
    q.SourceToCenter.push_back(500.0 + 10.0 * jitter(random));
    q.SourceToDetector.push_back(800.0 + 20.0 * jitter(random));
    q.OutOfPlaneAngle.push_back(2.0 * jitter(random));
  }
  std::string problem;
  const tomoConeBeamOrbit parameters = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  std::vector<std::array<double, 12>> matrices;
  for (int p = 0; p < parameters.Projections(); ++p) matrices.push_back(parameters.Matrix(p));
  const tomoConeBeamOrbit fromMatrices = tomoConeBeamOrbit::FromMatrices(
      matrices, scan.Columns, scan.Rows, scan.DetectorWidth / scan.Columns, problem);
  ASSERT_TRUE(problem.empty()) << problem;

  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0), parameters);
  RunOptions options;
  options.Orbit = parameters;
  const RunResult a = conebeam::Run(GetParam(), scan, projections, options);
  options.Orbit = fromMatrices;
  const RunResult b = conebeam::Run(GetParam(), scan, projections, options);
  ASSERT_TRUE(a.Succeeded);
  ASSERT_TRUE(b.Succeeded);
  const double peak = Peak(a.Volume);
  ASSERT_GT(peak, 0.5);
  EXPECT_LE(MaxDifference(a.Volume, b.Volume), 1e-6 * peak);
}

// An irregular scan (tilted, the source offset, uneven angles) run in
// blocks, by two renderers, with the per-slice engine, and as slabs each from
// the detector rows its box throws its shadow on: every run gives the single
// run's volume bit for bit.
TEST_P(ConeBeamOrbitRuns, BlocksRenderersEnginesAndSlabsGiveTheWholeRunsVolume) {
  Scan scan;
  scan.Columns = scan.Rows = 48;
  scan.Projections = 60;
  scan.Width = scan.Height = 24;
  scan.Slices = 12;
  tomoConeBeamOrbitParameters q;
  for (int p = 0; p < scan.Projections; ++p) q.Angles.push_back(p * 6.0 + 0.3 * std::sin(p));
  q.OutOfPlaneAngle.assign(q.Angles.size(), 4.0);
  q.SourceOffsetX.assign(q.Angles.size(), 6.0);
  q.SourceOffsetY.assign(q.Angles.size(), -20.0);
  std::string problem;
  RunOptions options;
  options.Orbit = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0), options.Orbit);
  const RunResult whole = conebeam::Run(GetParam(), scan, projections, options);
  ASSERT_TRUE(whole.Succeeded);
  ASSERT_GT(Peak(whole.Volume), 0.5);

  Scan blocks = scan;
  blocks.Blocks = 3;
  EXPECT_EQ(conebeam::Run(GetParam(), blocks, projections, options).Volume, whole.Volume) << "blocks";
  RunOptions two = options;
  two.Renderers = 2;
  EXPECT_EQ(conebeam::Run(GetParam(), scan, projections, two).Volume, whole.Volume) << "renderers";
  RunOptions perSlice = options;
  perSlice.Engine = tomoGpuEngineKind::PerSlice;
  EXPECT_EQ(conebeam::Run(GetParam(), scan, projections, perSlice).Volume, whole.Volume)
      << "per-slice engine";

  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  const double dz = (scan.Fov[5] - scan.Fov[4]) / scan.Slices;
  int narrowest = scan.Rows;
  for (const auto& [first, count] : {std::pair<int, int>{0, 5}, {5, 4}, {9, 3}}) {
    const double box[6] = {scan.Fov[0],
                           scan.Fov[1],
                           scan.Fov[2],
                           scan.Fov[3],
                           scan.Fov[4] + first * dz,
                           scan.Fov[4] + (first + count) * dz};
    tomoConeBeamPart part;
    part.FirstSlice = first;
    part.VolumeSlices = scan.Slices;
    options.Orbit.RowsSeen(box, part.FirstRow, part.FrameRows);
    narrowest = std::min(narrowest, part.FrameRows);
    std::vector<float> band;
    const std::size_t frame = static_cast<std::size_t>(scan.Columns) * scan.Rows;
    for (int p = 0; p < scan.Projections; ++p)
      band.insert(band.end(), projections.begin() + p * frame + part.FirstRow * scan.Columns,
                  projections.begin() + p * frame + (part.FirstRow + part.FrameRows) * scan.Columns);
    RunOptions slab = options;
    slab.Slices = count;
    slab.Part = part;
    const RunResult run = conebeam::Run(GetParam(), scan, band, slab);
    ASSERT_TRUE(run.Succeeded) << "slab at " << first;
    const std::vector<float> expected(whole.Volume.begin() + first * sliceSize,
                                      whole.Volume.begin() + (first + count) * sliceSize);
    EXPECT_EQ(run.Volume, expected) << "slab at " << first << ", rows " << part.FirstRow << " + "
                                    << part.FrameRows;
  }
  EXPECT_LT(narrowest, scan.Rows);
}

// A circle given as an orbit takes the circular path: the same volume bit
// for bit as without one.
TEST_P(ConeBeamOrbitRuns, ACircleAsAnOrbitIsTheCircle) {
  Scan scan;
  scan.Columns = scan.Rows = 48;
  scan.Projections = 40;
  scan.Width = scan.Height = 24;
  scan.Slices = 8;
  scan.ColumnOffset = 1.5f;
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  const RunResult plain = conebeam::Run(GetParam(), scan, projections);
  RunOptions options;
  options.Orbit = tomoConeBeamOrbit::Circle(scan.LibraryGeometry());
  const RunResult circle = conebeam::Run(GetParam(), scan, projections, options);
  ASSERT_TRUE(plain.Succeeded);
  ASSERT_TRUE(circle.Succeeded);
  EXPECT_EQ(plain.Volume, circle.Volume);
}

INSTANTIATE_TEST_SUITE_P(Filters, ConeBeamOrbitRuns, BothFilters, KindName);
