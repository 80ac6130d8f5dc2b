// Both cone-beam reconstruction filters run for real through the host
// machinery: accuracy against exact projections of analytic phantoms, the
// row order of each filter, block-wise runs, partial groups, intensity input,
// detector offsets, and the refusals and limits of a run.
#include <gtest/gtest.h>

#include "tomoCurrentGlContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tomoConeBeamProjectionFilter.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoPhantom/Intensity.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;
using tomoPhantom::Mask;
using tomoPhantom::Metrics;

namespace {
std::string KindName(const ::testing::TestParamInfo<FilterKind>& info) { return conebeam::Name(info.param); }

const auto BothFilters = ::testing::Values(FilterKind::Fast, FilterKind::CT);

bool AllFinite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

double MaxAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double worst = a.size() == b.size() ? 0.0 : INFINITY;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
    worst = std::isnan(d) ? INFINITY : std::max(worst, d);
  }
  return worst;
}

// The accuracy scan: 360 projections of 128 x 128 over a full circle, a cone
// angle of 10 degrees, reconstructed at 128^3 over [-88, 88]^3.  The detector
// pitch at the axis (87.5 / 128) is half the voxel pitch (176 / 128), so the
// voxels, not the detector, set the resolution.  The head of radius 40
// projects inside the detector from every angle; voxels outside the cylinder
// every ray sees lie outside the head and outside the measure.
Scan AccuracyScan() {
  Scan scan;
  scan.Columns = 128;
  scan.Rows = 128;
  scan.Projections = 360;
  scan.Width = scan.Height = scan.Slices = 128;
  for (int k = 0; k < 6; ++k) {
    scan.Fov[k] = k % 2 == 0 ? -88.0 : 88.0;
  }
  return scan;
}

constexpr double HeadRadius = 40.0;

// A small scan of 20 projections of detector x detector pixels into ten
// slices of width x height through the middle of the head, for runs in
// blocks.
Scan TenSliceScan(int detector, int width, int height) {
  Scan scan;
  scan.Columns = scan.Rows = detector;
  scan.Projections = 20;
  scan.Width = width;
  scan.Height = height;
  scan.Slices = 10;
  scan.Fov[4] = -30.0;
  scan.Fov[5] = 30.0;
  return scan;
}
// Every ray of the scan sees the cylinder of radius R sin(atan(70 / 800)) = 43.6.
const double FieldOfViewRadius = 43.5;

struct Accuracy {
  double MeanError;
  double Psnr;
};

// Error per voxel and PSNR (peak 2, the skull's density) against the
// rasterised head (3 x 3 x 3 samples per voxel) over the 16 central slices
// (|z| < 11, where the cone-beam approximation is good) inside the field of
// view.
Accuracy Measure(const Scan& scan, const std::vector<float>& volume, tomoPhantom::RowOrder order,
                 const tomoPhantom::Phantom3D& phantom) {
  const tomoPhantom::Grid3D grid = scan.Grid(order);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(phantom, grid, 3);
  const int k0 = scan.Slices / 2 - scan.Slices / 16;
  const int k1 = scan.Slices / 2 + scan.Slices / 16;
  const Mask mask = Mask::Cylinder(grid, FieldOfViewRadius) & Mask::Slab(grid, k0, k1);
  return {Metrics::MeanAbsoluteError(volume, truth, mask), Metrics::Psnr(volume, truth, mask, 2.0)};
}

// A suite whose cases all reconstruct one Shepp-Logan head from its exact
// projections, made once for the suite: `Setup` gives the scan and the head's
// scale.
template <class Param, class Setup>
class SheppLoganSuite : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    Phantom = new tomoPhantom::Phantom3D(tomoPhantom::SheppLogan3D(Setup::HeadScale));
    Projections = new std::vector<float>(Setup::MakeScan().Project(*Phantom));
  }
  static void TearDownTestSuite() {
    delete Projections;
    delete Phantom;
    Projections = nullptr;
    Phantom = nullptr;
  }
  static inline tomoPhantom::Phantom3D* Phantom = nullptr;
  static inline std::vector<float>* Projections = nullptr;
};

struct AccuracySetup {
  static constexpr double HeadScale = HeadRadius;
  static Scan MakeScan() { return AccuracyScan(); }
};

class ConeBeamAccuracy : public SheppLoganSuite<FilterKind, AccuracySetup> {};
}  // namespace

// Each filter in its own row order against the exact Shepp-Logan head.
TEST_P(ConeBeamAccuracy, SheppLoganCentralSlicesMatchTheRasterisedPhantom) {
  const Scan scan = AccuracyScan();
  const RunResult run = conebeam::Run(GetParam(), scan, *Projections);
  ASSERT_TRUE(run.Succeeded) << (run.Messages.empty() ? "" : run.Messages.front());
  ASSERT_EQ(run.Volume.size(), static_cast<std::size_t>(128) * 128 * 128);

  const Accuracy accuracy = Measure(scan, run.Volume, conebeam::RowOrderOf(GetParam()), *Phantom);
  RecordProperty("MeanError", std::to_string(accuracy.MeanError));
  RecordProperty("Psnr", std::to_string(accuracy.Psnr));
  // Measured: 0.0172 per voxel and 32.9 dB for both filters (the brain's
  // level is exact; what is left is the blur of the thin skull's edges by the
  // Hamming-tapered ramp and the linear detector sampling).  The bounds leave
  // a margin over that.
  EXPECT_LT(accuracy.MeanError, 0.025);
  EXPECT_GT(accuracy.Psnr, 30.0);

  // In the other row order the head is upside down: clearly worse.
  const tomoPhantom::RowOrder other =
      GetParam() == FilterKind::Fast ? tomoPhantom::RowOrder::YMinFirst : tomoPhantom::RowOrder::YMaxFirst;
  const Accuracy flipped = Measure(scan, run.Volume, other, *Phantom);
  EXPECT_GT(flipped.MeanError, 1.3 * accuracy.MeanError);
}

INSTANTIATE_TEST_SUITE_P(Filters, ConeBeamAccuracy, BothFilters, KindName);

namespace {
// The scan of RTK's FDK test (rtkfdktest.cxx) but for the source offsets that
// test also applies, which these filters do not model: the source at 600 from
// the axis, the detector at 1200 from the source, 180 projections over the
// full circle, 128 x 128 pixels of 4, and 128^3 voxels of 2 over
// [-128, 128]^3, so that the detector pitch at the axis (4 * 600 / 1200)
// equals the voxel pitch.  The head is the density-2 Shepp-Logan scaled by 116.
Scan EqualPitchScan() {
  Scan scan;
  scan.Columns = scan.Rows = 128;
  scan.Projections = 180;
  scan.SourceToCenter = 600.0;
  scan.SourceToDetector = 1200.0;
  scan.DetectorWidth = scan.DetectorHeight = 128 * 4.0;
  scan.Width = scan.Height = scan.Slices = 128;
  for (int k = 0; k < 6; ++k) {
    scan.Fov[k] = k % 2 == 0 ? -128.0 : 128.0;
  }
  return scan;
}

// One filter with one ramp and the bounds it is held to.
struct EqualPitchCase {
  FilterKind Filter;
  const char* Ramp;
  tomoRampWindow Window;
  double MaxMeanError;
  double MinPsnr;
  tomoGpuEngineKind Engine = tomoGpuEngineKind::Layered;
};

void PrintTo(const EqualPitchCase& c, std::ostream* os) {
  *os << conebeam::Name(c.Filter) << " with the " << c.Ramp << " ramp on the "
      << tomoGpuEngineKindName(c.Engine) << " engine";
}

std::string EqualPitchCaseName(const ::testing::TestParamInfo<EqualPitchCase>& info) {
  return std::string(conebeam::Name(info.param.Filter)) + info.param.Ramp +
         (info.param.Engine == tomoGpuEngineKind::Native ? "Native" : "");
}

struct EqualPitchSetup {
  static constexpr double HeadScale = 116.0;
  static Scan MakeScan() { return EqualPitchScan(); }
};

class ConeBeamEqualPitchAccuracy : public SheppLoganSuite<EqualPitchCase, EqualPitchSetup> {};
}  // namespace

// The figures are taken as RTK's check takes them: the reconstruction is set
// to 0 outside the field of view (the voxels the detector sees from every
// angle), the truth is the head at the voxel centres, and the error per voxel
// and the PSNR (peak 2) run over the whole volume.  The head lies inside the
// field of view, so this is the mean over the field of view (65% of the
// volume) scaled by that share.
TEST_P(ConeBeamEqualPitchAccuracy, SheppLoganInsideTheFieldOfView) {
  const EqualPitchCase& c = GetParam();
  const Scan scan = EqualPitchScan();
  RunOptions options;
  options.Weighting.RampWindow = c.Window;
  options.Engine = c.Engine;
  const RunResult run = conebeam::Run(c.Filter, scan, *Projections, options);
  ASSERT_TRUE(run.Succeeded) << (run.Messages.empty() ? "" : run.Messages.front());
  ASSERT_EQ(run.Volume.size(), static_cast<std::size_t>(128) * 128 * 128);

  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(c.Filter));
  const Mask fieldOfView = Mask::ConeBeamFieldOfView(grid, scan.Geometry());
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(*Phantom, grid, 1);
  std::vector<float> inFieldOfView = run.Volume;
  for (std::size_t i = 0; i < inFieldOfView.size(); ++i) {
    if (!fieldOfView[i]) {
      ASSERT_EQ(truth[i], 0.0f) << "the head reaches out of the field of view at voxel " << i;
      inFieldOfView[i] = 0.0f;
    }
  }
  const Mask wholeVolume = Mask::All(truth.size());
  const double meanError = Metrics::MeanAbsoluteError(inFieldOfView, truth, wholeVolume);
  const double psnr = Metrics::Psnr(inFieldOfView, truth, wholeVolume, 2.0);
  RecordProperty("MeanError", std::to_string(meanError));
  RecordProperty("Psnr", std::to_string(psnr));
  EXPECT_LT(meanError, c.MaxMeanError);
  EXPECT_GT(psnr, c.MinPsnr);
}

// Measured with the Hamming-tapered ramp: 0.0321 per voxel and 24.99 dB for
// both filters (0.0496 and 23.09 dB over the field of view alone); the sharp
// edges of the skull, sampled at the voxel centres, dominate both.  The bounds
// are 3% above the measured error and 0.3 dB below the measured PSNR, room for
// another OpenGL driver's texture filtering.  A detector misplaced by half a
// pixel gives 0.0351 and 24.27 dB; nearest sampling 0.0366.  With the plain
// Ram-Lak ramp (tomorecon's default, and RTK's) both filters measure 0.0286
// and 26.96 dB and are held to RTK's own bars, 0.03 and 26 dB.  The processor
// engine is held to the same bars.
INSTANTIATE_TEST_SUITE_P(
    Filters, ConeBeamEqualPitchAccuracy,
    ::testing::Values(EqualPitchCase{FilterKind::Fast, "Hamming", tomoRampWindow::Hamming, 0.0330, 24.7},
                      EqualPitchCase{FilterKind::CT, "Hamming", tomoRampWindow::Hamming, 0.0330, 24.7},
                      EqualPitchCase{FilterKind::Fast, "RamLak", tomoRampWindow::RamLak, 0.03, 26.0},
                      EqualPitchCase{FilterKind::CT, "RamLak", tomoRampWindow::RamLak, 0.03, 26.0},
                      EqualPitchCase{FilterKind::Fast, "Hamming", tomoRampWindow::Hamming, 0.0330, 24.7,
                                     tomoGpuEngineKind::Native},
                      EqualPitchCase{FilterKind::CT, "Hamming", tomoRampWindow::Hamming, 0.0330, 24.7,
                                     tomoGpuEngineKind::Native},
                      EqualPitchCase{FilterKind::Fast, "RamLak", tomoRampWindow::RamLak, 0.03, 26.0,
                                     tomoGpuEngineKind::Native},
                      EqualPitchCase{FilterKind::CT, "RamLak", tomoRampWindow::RamLak, 0.03, 26.0,
                                     tomoGpuEngineKind::Native}),
    EqualPitchCaseName);

// The two filters compute the same reconstruction; only the row order of the
// read-back differs.
TEST(ConeBeamFilters, AgreeOnceTheFastFiltersRowsAreFlipped) {
  Scan scan;
  scan.Columns = 48;
  scan.Rows = 40;
  scan.Projections = 60;
  scan.Width = 24;
  scan.Height = 20;
  scan.Slices = 6;
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(HeadRadius));
  const RunResult fast = conebeam::Run(FilterKind::Fast, scan, projections);
  const RunResult ct = conebeam::Run(FilterKind::CT, scan, projections);
  ASSERT_TRUE(fast.Succeeded);
  ASSERT_TRUE(ct.Succeeded);
  const std::vector<float> flipped = conebeam::FlipRows(fast.Volume, scan.Width, scan.Height);
  float peak = 0.0f;
  for (float v : ct.Volume) {
    peak = std::max(peak, std::fabs(v));
  }
  ASSERT_GT(peak, 0.5f);
  EXPECT_LT(MaxAbsDifference(flipped, ct.Volume), 1e-5 * peak);
  EXPECT_GT(MaxAbsDifference(fast.Volume, ct.Volume), 0.1 * peak);
}

class ConeBeamPerFilter : public ::testing::TestWithParam<FilterKind> {};

// A uniform ball: its mean over the inner half of the central plane is its value.
TEST_P(ConeBeamPerFilter, UniformBallMeanIsItsValue) {
  Scan scan;
  scan.Columns = 96;
  scan.Rows = 96;
  scan.Projections = 180;
  scan.Width = scan.Height = 64;
  scan.Slices = 3;
  scan.Fov[4] = -2.0;
  scan.Fov[5] = 2.0;
  const double radius = 30.0, value = 1.5;
  const RunResult run =
      conebeam::Run(GetParam(), scan, scan.Project(tomoPhantom::UniformBall(radius, value)));
  ASSERT_TRUE(run.Succeeded);
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const Mask inner = Mask::Ball(grid, {0.0, 0.0, 0.0}, radius / 2) & Mask::Slab(grid, 1, 2);
  ASSERT_GT(inner.Count(), 100u);
  EXPECT_NEAR(Metrics::Mean(run.Volume, inner), value, 0.01 * value);
}

// Blocks of ceil(10 / B) slices, the last one shorter, and more blocks than
// slices: every run gives the volume of the single-block run.
TEST_P(ConeBeamPerFilter, RunsInBlocksGiveTheSingleBlockVolume) {
  Scan scan = TenSliceScan(40, 12, 10);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(HeadRadius));
  const RunResult single = conebeam::Run(GetParam(), scan, projections);
  ASSERT_TRUE(single.Succeeded);
  // Every slice holds the head, so a slice left unwritten would show.
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  for (int k = 0; k < scan.Slices; ++k) {
    const auto first = single.Volume.begin() + k * sliceSize;
    EXPECT_TRUE(std::any_of(first, first + sliceSize, [](float v) { return v > 0.5f; })) << "slice " << k;
  }
  for (int blocks : {2, 3, 4, 5, 7, 12}) {
    scan.Blocks = blocks;
    const RunResult run = conebeam::Run(GetParam(), scan, projections);
    ASSERT_TRUE(run.Succeeded) << blocks << " blocks";
    EXPECT_EQ(MaxAbsDifference(run.Volume, single.Volume), 0.0) << blocks << " blocks";
  }
}

// Each finished block is reported once, in order, with the slices it put into
// the output: what the output holds then is what it holds at the end.  A run
// stopped in its second block reports the first block only; without a
// callback nothing is reported and the volume is the same.
TEST_P(ConeBeamPerFilter, EachFinishedBlockIsReportedOnceWithItsFinalSlices) {
  Scan scan = TenSliceScan(24, 10, 9);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(HeadRadius));
  const RunResult unobserved = conebeam::Run(GetParam(), scan, projections);
  ASSERT_TRUE(unobserved.Succeeded);
  RunOptions record;
  record.RecordBlocks = true;
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  // Blocks of ceil(10 / B) slices: B = 3 gives 4, 4, 2; B = 12 ten of one.
  for (const auto& [blocks, expected] :
       {std::pair{1, std::vector<int>{10}}, std::pair{3, std::vector<int>{4, 4, 2}},
        std::pair{4, std::vector<int>{3, 3, 3, 1}}, std::pair{12, std::vector<int>(10, 1)}}) {
    scan.Blocks = blocks;
    const RunResult run = conebeam::Run(GetParam(), scan, projections, record);
    ASSERT_TRUE(run.Succeeded) << blocks << " blocks";
    EXPECT_EQ(MaxAbsDifference(run.Volume, unobserved.Volume), 0.0) << blocks << " blocks";
    ASSERT_EQ(run.Blocks.size(), expected.size()) << blocks << " blocks";
    int next = 0;
    for (std::size_t b = 0; b < run.Blocks.size(); ++b) {
      const RunResult::Block& block = run.Blocks[b];
      EXPECT_EQ(block.FirstSlice, next) << blocks << " blocks, block " << b;
      EXPECT_EQ(block.Slices, expected[b]) << blocks << " blocks, block " << b;
      next = block.FirstSlice + block.Slices;
      ASSERT_EQ(block.Voxels.size(), sliceSize * block.Slices);
      EXPECT_EQ(std::memcmp(block.Voxels.data(), run.Volume.data() + sliceSize * block.FirstSlice,
                            block.Voxels.size() * sizeof(float)),
                0)
          << blocks << " blocks, block " << b;
    }
  }

  // Three blocks of three groups each: the stop at the fifth report falls in
  // the second block.
  scan.Blocks = 3;
  scan.Projections = 24;
  const std::vector<float> longer = scan.Project(tomoPhantom::SheppLogan3D(HeadRadius));
  record.StopAtReport = 5;
  const RunResult stopped = conebeam::Run(GetParam(), scan, longer, record);
  EXPECT_FALSE(stopped.Succeeded);
  ASSERT_EQ(stopped.Blocks.size(), 1u);
  EXPECT_EQ(stopped.Blocks[0].FirstSlice, 0);
  EXPECT_EQ(stopped.Blocks[0].Slices, 4);
}

// Fewer than eight projections (only the partial group), a multiple of eight
// (no partial group) and one more: each matches the voxel-driven backprojection
// of the filtered projections.
TEST_P(ConeBeamPerFilter, PartialAndWholeGroupsMatchTheGeometricReference) {
  for (int projections : {5, 16, 17}) {
    Scan scan;
    scan.Columns = 40;
    scan.Rows = 32;
    scan.Projections = projections;
    scan.StartAngle = 12.0;
    scan.EndAngle = 12.0 + 360.0;
    scan.ColumnOffset = 1.5f;
    scan.RowOffset = -2.0f;
    scan.Width = 10;
    scan.Height = 8;
    scan.Slices = 4;
    scan.Fov[4] = -20.0;
    scan.Fov[5] = 20.0;
    const std::vector<float> projected = scan.Project(tomoPhantom::SheppLogan3D(HeadRadius));
    const RunResult run = conebeam::Run(GetParam(), scan, projected);
    ASSERT_TRUE(run.Succeeded);

    // The filtered projections, from the shared row filter.
    tomoConeBeamProjectionFilter rowFilter;
    tomoConeBeamGeometry g = scan.LibraryGeometry();
    g.Projections = projections;
    ASSERT_EQ(rowFilter.Setup(g, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0), "");
    const std::size_t imageSize = static_cast<std::size_t>(scan.Columns) * scan.Rows;
    std::vector<float> filtered(projected.size());
    for (int p = 0; p < projections; ++p) {
      rowFilter.FilterProjection(projected.data() + p * imageSize, p, filtered.data() + p * imageSize);
    }

    const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
    int compared = 0;
    double scale = 0.0;
    for (int k = 0; k < scan.Slices; ++k) {
      for (int j = 0; j < scan.Height; ++j) {
        for (int i = 0; i < scan.Width; ++i) {
          double reference = 0.0;
          if (!conebeam::ReferenceVoxel(scan, filtered, grid.plane.X(i), grid.plane.Y(j), grid.Z(k),
                                        reference)) {
            continue;
          }
          scale = std::max(scale, std::fabs(reference));
          const float value = run.Volume[(static_cast<std::size_t>(k) * scan.Height + j) * scan.Width + i];
          EXPECT_NEAR(value, reference, 1e-4 * scale + 1e-5)
              << projections << " projections, voxel " << i << ", " << j << ", " << k;
          ++compared;
        }
      }
    }
    // The corners of the grid leave the detector; most voxels are compared.
    EXPECT_GT(compared, scan.Width * scan.Height * scan.Slices / 2) << projections << " projections";
  }
}

// uint16 intensities I = round(I0 exp(-p)) with an empty scan of level I0
// reconstruct to the volume of the line integrals ln(I0 / I) those counts
// stand for, and to within the counts' rounding of the volume of p itself.
TEST_P(ConeBeamPerFilter, IntensitiesReconstructLikeTheirLineIntegrals) {
  Scan scan;
  scan.Columns = 48;
  scan.Rows = 48;
  scan.Projections = 72;
  scan.Width = scan.Height = 24;
  scan.Slices = 4;
  scan.Fov[4] = -10.0;
  scan.Fov[5] = 10.0;
  const double i0 = 60000.0;
  // Densities per unit length scaled by 0.04, so that the longest path
  // through the head (about 88 at density 1) attenuates by about e^-3.5.
  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(HeadRadius);
  tomoPhantom::Phantom3D faint;
  for (const tomoPhantom::Ellipsoid& e : head.Shapes()) {
    faint.Add(tomoPhantom::Ellipsoid(e.Centre(), e.SemiAxes(), e.AngleDeg(), 0.04 * e.Density()));
  }
  const std::vector<float> p = scan.Project(faint);
  ASSERT_LT(*std::max_element(p.begin(), p.end()), 4.0f);
  const std::vector<std::uint16_t> counts = tomoPhantom::ToIntensity(p, i0);
  std::vector<float> rounded(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    rounded[i] = static_cast<float>(std::log(i0 / std::max<double>(counts[i], 1e-6)));
  }

  RunOptions options;
  options.LineIntegral = false;
  options.EmptyScan = true;
  options.EmptyScanValues = static_cast<std::size_t>(scan.Columns) * scan.Rows;
  options.EmptyScanLevel = static_cast<std::uint16_t>(i0);
  const RunResult fromCounts =
      conebeam::Run(GetParam(), scan, counts.data(), 5, counts.size() * sizeof(std::uint16_t), options);
  const RunResult fromRounded = conebeam::Run(GetParam(), scan, rounded);
  const RunResult fromExact = conebeam::Run(GetParam(), scan, p);
  ASSERT_TRUE(fromCounts.Succeeded) << (fromCounts.Messages.empty() ? "" : fromCounts.Messages.front());
  ASSERT_TRUE(fromRounded.Succeeded);
  ASSERT_TRUE(fromExact.Succeeded);

  // Single-precision logarithms against double ones: float rounding only.
  EXPECT_LT(MaxAbsDifference(fromCounts.Volume, fromRounded.Volume), 1e-4);
  // A count of at least I0 e^-4 ~ 1100 is off by at most 0.5, a line
  // integral by at most 0.5 / 1100 ~ 5e-4 (on a brain of 0.04); averaged by
  // the backprojection the voxels move by much less than that.
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const Mask inHead = Mask::Cylinder(grid, HeadRadius);
  EXPECT_LT(Metrics::MeanAbsoluteError(fromCounts.Volume, fromExact.Volume, inHead), 2e-4);
}

// A detector whose central ray is off its middle (columns and rows), and a
// head moved off the rotation axis: as accurate as the centred scan.
TEST_P(ConeBeamPerFilter, DetectorOffsetsReconstructAnOffCentrePhantomAsWell) {
  Scan scan;
  scan.Columns = 80;
  scan.Rows = 80;
  scan.Projections = 180;
  scan.Width = scan.Height = 48;
  scan.Slices = 6;
  scan.Fov[4] = -6.0;
  scan.Fov[5] = 6.0;
  const double radius = 26.0;
  const tomoPhantom::Vec3 shift{4.0, -5.0, 1.5};
  const tomoPhantom::Phantom3D head = tomoPhantom::SheppLogan3D(radius);
  tomoPhantom::Phantom3D moved;
  for (const tomoPhantom::Ellipsoid& e : head.Shapes()) {
    const tomoPhantom::Vec3 c = e.Centre();
    moved.Add(tomoPhantom::Ellipsoid({c.x + shift.x, c.y + shift.y, c.z + shift.z}, e.SemiAxes(),
                                     e.AngleDeg(), e.Density()));
  }
  const tomoPhantom::Grid3D grid = scan.Grid(conebeam::RowOrderOf(GetParam()));
  const Mask inside = Mask::Ball(grid, shift, 0.9 * radius);

  const RunResult centred = conebeam::Run(GetParam(), scan, scan.Project(moved));
  Scan offset = scan;
  offset.ColumnOffset = 9.5f;
  offset.RowOffset = -7.0f;
  const RunResult shifted = conebeam::Run(GetParam(), offset, offset.Project(moved));
  ASSERT_TRUE(centred.Succeeded);
  ASSERT_TRUE(shifted.Succeeded);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(moved, grid, 3);
  const double centredError = Metrics::MeanAbsoluteError(centred.Volume, truth, inside);
  const double offsetError = Metrics::MeanAbsoluteError(shifted.Volume, truth, inside);
  EXPECT_LT(centredError, 0.05);
  EXPECT_LT(offsetError, 1.1 * centredError + 0.002);
}

// With intensities, a zero count stands for the strongest attenuation and
// stays finite.
TEST_P(ConeBeamPerFilter, ZeroIntensityGivesAFiniteVolume) {
  Scan scan;
  scan.Columns = 24;
  scan.Rows = 16;
  scan.Projections = 12;
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(scan.Columns) * scan.Rows * scan.Projections,
                                    1000);
  counts[5 * scan.Columns + 7] = 0;
  counts[counts.size() / 2] = 0;
  RunOptions options;
  options.LineIntegral = false;
  options.EmptyScan = true;
  options.EmptyScanValues = static_cast<std::size_t>(scan.Columns) * scan.Rows;
  options.EmptyScanLevel = 1000;
  const RunResult run =
      conebeam::Run(GetParam(), scan, counts.data(), 5, counts.size() * sizeof(std::uint16_t), options);
  ASSERT_TRUE(run.Succeeded);
  EXPECT_TRUE(AllFinite(run.Volume));
}

// Progress climbs once per group, never past the range, and ends on it.
TEST_P(ConeBeamPerFilter, ProgressNeverPassesTheRangeAndEndsOnIt) {
  for (const auto& [projections, blocks] : {std::pair{24, 1}, std::pair{24, 3}, std::pair{13, 2}}) {
    Scan scan;
    scan.Columns = 16;
    scan.Rows = 16;
    scan.Projections = projections;
    scan.Slices = 6;
    scan.Blocks = blocks;
    const RunResult run = conebeam::Run(
        GetParam(), scan, std::vector<float>(static_cast<std::size_t>(16) * 16 * projections, 1.0f));
    ASSERT_TRUE(run.Succeeded);
    ASSERT_FALSE(run.Progress.empty());
    EXPECT_TRUE(std::is_sorted(run.Progress.begin(), run.Progress.end()));
    EXPECT_LE(*std::max_element(run.Progress.begin(), run.Progress.end()),
              static_cast<int>(run.ProgressRange));
    EXPECT_EQ(run.Progress.back(), static_cast<int>(run.ProgressRange))
        << projections << " projections, " << blocks << " blocks";
  }
}

// A stop asked for by the observer ends the run after that group, in the
// middle of a block, silently and with every GPU object released; the next run
// is whole.
TEST_P(ConeBeamPerFilter, StopAfterAGroupFailsQuietlyAndReleasesEverything) {
  Scan scan;
  scan.Columns = 16;
  scan.Rows = 16;
  scan.Projections = 24;
  scan.Width = scan.Height = 8;
  scan.Slices = 6;
  scan.Blocks = 3;
  const std::vector<float> projections = scan.Project(tomoPhantom::UniformBall(20.0, 1.0));
  const RunResult whole = conebeam::Run(GetParam(), scan, projections);
  ASSERT_TRUE(whole.Succeeded);
  ASSERT_EQ(whole.Progress.size(), 9u);  // three groups in each of three blocks

  RunOptions stop;
  stop.StopAtReport = 4;
  const RunResult stopped = conebeam::Run(GetParam(), scan, projections, stop);
  EXPECT_FALSE(stopped.Succeeded);
  EXPECT_EQ(stopped.Progress, std::vector<int>(whole.Progress.begin(), whole.Progress.begin() + 4));
  EXPECT_TRUE(stopped.Messages.empty());
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());

  const RunResult after = conebeam::Run(GetParam(), scan, projections);
  ASSERT_TRUE(after.Succeeded);
  EXPECT_EQ(MaxAbsDifference(after.Volume, whole.Volume), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Filters, ConeBeamPerFilter, BothFilters, KindName);

namespace {
struct RefusalCase {
  const char* Name;
  void (*Change)(Scan&, RunOptions&);
  const char* Expected;  // part of the message
};

class ConeBeamRefusal : public ::testing::TestWithParam<std::tuple<FilterKind, RefusalCase>> {};

std::string RefusalName(const ::testing::TestParamInfo<std::tuple<FilterKind, RefusalCase>>& info) {
  return std::string(conebeam::Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
}

void NoIntensityEmptyScan(Scan&, RunOptions& o) {
  o.LineIntegral = false;
  o.EmptyScan = false;
}
void ShortEmptyScan(Scan& s, RunOptions& o) {
  o.LineIntegral = false;
  o.EmptyScan = true;
  o.EmptyScanValues = static_cast<std::size_t>(s.Columns) * s.Rows - 1;
  o.EmptyScanLevel = 1000;
}

const RefusalCase RefusalCases[] = {
    {"NoBlocks", [](Scan& s, RunOptions&) { s.Blocks = 0; }, "VolumeBlockNum"},
    {"NegativeBlocks", [](Scan& s, RunOptions&) { s.Blocks = -3; }, "VolumeBlockNum"},
    {"NoColumns", [](Scan& s, RunOptions&) { s.Columns = 0; }, "column"},
    {"NoRows", [](Scan& s, RunOptions&) { s.Rows = -1; }, "row"},
    {"NoProjections", [](Scan& s, RunOptions&) { s.Projections = 0; }, "projections"},
    {"ZeroWidth", [](Scan&, RunOptions& o) { o.Width = 0; }, "positive size"},
    {"NegativeSlices", [](Scan&, RunOptions& o) { o.Slices = -2; }, "positive size"},
    {"ZeroSourceToCenter", [](Scan& s, RunOptions&) { s.SourceToCenter = 0.0; }, "source-to-centre"},
    {"NegativeSourceToDetector", [](Scan& s, RunOptions&) { s.SourceToDetector = -800.0; },
     "source-to-detector"},
    {"NoEmptyScan", NoIntensityEmptyScan, "empty scan"},
    {"ShortEmptyScan", ShortEmptyScan, "empty scan holds"},
};
}  // namespace

// A refused run says why, allocates no output, leaves no context behind, and
// the same filter setting that is fine afterwards reconstructs normally.
TEST_P(ConeBeamRefusal, SaysWhyAllocatesNothingAndTheNextRunWorks) {
  const FilterKind kind = std::get<0>(GetParam());
  const RefusalCase& c = std::get<1>(GetParam());
  Scan good;
  good.Columns = 16;
  good.Rows = 16;
  good.Projections = 9;
  good.Width = good.Height = 8;
  good.Slices = 3;
  const std::vector<float> projections = good.Project(tomoPhantom::UniformBall(20.0, 1.0));
  const RunResult before = conebeam::Run(kind, good, projections);
  ASSERT_TRUE(before.Succeeded);

  Scan bad = good;
  RunOptions options;
  c.Change(bad, options);
  const std::size_t samples = static_cast<std::size_t>(std::max(bad.Columns, 1)) * std::max(bad.Rows, 1) *
                              std::max(bad.Projections, 1);
  const std::vector<float> data(samples, 1.0f);
  const RunResult refused = conebeam::Run(kind, bad, data, options);
  EXPECT_FALSE(refused.Succeeded);
  EXPECT_FALSE(refused.OutputAllocated);
  ASSERT_EQ(refused.Messages.size(), 1u);
  EXPECT_NE(refused.Messages.front().find(c.Expected), std::string::npos) << refused.Messages.front();
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());

  const RunResult after = conebeam::Run(kind, good, projections);
  ASSERT_TRUE(after.Succeeded);
  EXPECT_EQ(MaxAbsDifference(after.Volume, before.Volume), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConeBeamRefusal,
                         ::testing::Combine(BothFilters, ::testing::ValuesIn(RefusalCases)), RefusalName);

// Failures after the GPU set-up (an output too large to allocate, textures
// too large to create) release the context, and the next run is unchanged.
TEST_P(ConeBeamPerFilter, FailureAfterTheGpuSetUpReleasesEverything) {
  Scan good;
  good.Columns = 16;
  good.Rows = 16;
  good.Projections = 9;
  good.Width = good.Height = 8;
  good.Slices = 3;
  const std::vector<float> projections = good.Project(tomoPhantom::UniformBall(20.0, 1.0));
  const RunResult before = conebeam::Run(GetParam(), good, projections);
  ASSERT_TRUE(before.Succeeded);

  // 2^21 cubed floats overflow the byte count; one slice per block keeps the
  // GPU side small enough to set up.
  Scan huge = good;
  huge.Blocks = 1 << 21;
  RunOptions options;
  options.Width = options.Height = options.Slices = 1 << 21;
  const RunResult failed = conebeam::Run(GetParam(), huge, projections, options);
  EXPECT_FALSE(failed.Succeeded);
  EXPECT_FALSE(failed.OutputAllocated);
  if (GetParam() == FilterKind::CT) {
    // The backprojector cannot stage 2^42 zero floats for its accumulators.
    ASSERT_FALSE(failed.Messages.empty());
    EXPECT_EQ(failed.Messages.back(), "CreateTexture error");
  }
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());

  const RunResult after = conebeam::Run(GetParam(), good, projections);
  ASSERT_TRUE(after.Succeeded);
  EXPECT_EQ(MaxAbsDifference(after.Volume, before.Volume), 0.0);
}
