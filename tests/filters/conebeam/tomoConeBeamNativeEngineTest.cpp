// The processor engine of both cone-beam filters against the layered GPU
// engine: the same volume to float rounding (1e-5 of the peak) over sizes,
// sampling, offsets, short scans, shifted detectors, ramp windows, blocks and
// parts of a volume, and on orbits whose projections each have their own
// matrix; the same volume bit for bit on any thread count; and a run with no
// OpenGL at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamOrbit.h"
#include "tomoConeBeamTestSupport.h"
#include "../tomoNativeThreadsScope.h"
#include "tomoNativeEngine.h"
#include "tomoNativeEngineMemory.h"
#include "tomoPhantom/StandardPhantoms.h"
#include "tomoVolumeBlocks.h"

using conebeam::FilterKind;
using conebeam::FramesOf;
using conebeam::LargestDifference;
using conebeam::Peak;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace {
struct NativeCase {
  const char* Name;
  int Columns, Rows, Projections;
  int Width, Height, Slices, Blocks;
  int InterpolationType;
  float ColumnOffset, RowOffset;
  double EndAngle;
  bool ShortScan, OffsetDetector;
  tomoRampWindow Window;
  double Cutoff;
  // A slab of the volume (slices FirstSlice + PartSlices) from its rows of
  // the detector; none when PartSlices is 0.
  int FirstSlice, PartSlices;
};

Scan ScanOf(const NativeCase& c) {
  Scan scan = conebeam::CircleScanOf(c);
  scan.EndAngle = c.EndAngle;
  return scan;
}

RunOptions OptionsOf(const NativeCase& c, const Scan& scan, tomoGpuEngineKind engine) {
  RunOptions options;
  options.Engine = engine;
  options.Weighting.ShortScanWeighting = c.ShortScan;
  options.Weighting.OffsetDetectorWeighting = c.OffsetDetector;
  options.Weighting.RampWindow = c.Window;
  options.Weighting.RampCutoff = c.Cutoff;
  if (c.PartSlices > 0) {
    options.Part =
        tomoConeBeamPart::ForSlab(scan.LibraryGeometry(), scan.Fov, scan.Slices, c.FirstSlice, c.PartSlices);
    options.Slices = c.PartSlices;
  }
  return options;
}

std::size_t DifferingVoxels(const std::vector<float>& a, const std::vector<float>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) ++differing;
  return differing;
}

std::string CaseName(const ::testing::TestParamInfo<NativeCase>& info) { return info.param.Name; }

const NativeCase NativeCases[] = {
    // Odd sizes everywhere and a last, partial group of projections.
    {"OddSizes", 33, 17, 23, 15, 11, 7, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0,
     0, 0},
    {"NearestSamplingAndOffsets", 32, 24, 24, 20, 18, 6, 2, 0, 3.5f, -2.25f, 360.0, false, false,
     tomoRampWindow::Hamming, 1.0, 0, 0},
    // Non-square slices in an uneven split of blocks (5 + 4 slices), more
    // voxels than a vector per line.
    {"NonSquareSlicesInBlocks", 40, 28, 20, 40, 24, 9, 2, 2, 0.0f, 0.0f, 360.0, false, false,
     tomoRampWindow::Hamming, 1.0, 0, 0},
    {"MoreBlocksThanSlices", 24, 24, 16, 16, 16, 3, 5, 2, 0.0f, 0.0f, 360.0, false, false,
     tomoRampWindow::Hamming, 1.0, 0, 0},
    // A short scan with its redundancy weights.
    {"ShortScan", 48, 32, 40, 24, 24, 8, 1, 2, 0.0f, 0.0f, 220.0, true, false, tomoRampWindow::Hamming, 1.0,
     0, 0},
    // A shifted detector: the filtered rows are widened past the detector.
    {"OffsetDetector", 40, 32, 48, 24, 24, 8, 2, 2, 12.0f, 1.5f, 360.0, false, true, tomoRampWindow::Hamming,
     1.0, 0, 0},
    // Other ramp windows, one with a lowered cut-off.
    {"RamLakWindow", 32, 32, 32, 20, 20, 6, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::RamLak,
     1.0, 0, 0},
    {"HannWindowCutOff", 32, 32, 32, 20, 20, 6, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hann,
     0.6, 0, 0},
    // A slab of a volume from the detector rows it projects onto (the frames
    // hold a window of rows; the rest reads as zero).
    {"PartOfAVolume", 32, 48, 24, 16, 16, 24, 2, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming,
     1.0, 15, 7},
    // Larger than a line of 16 voxels and many groups: several passes of 32
    // projections.
    {"SeveralPassesOfProjections", 64, 48, 100, 48, 40, 12, 3, 2, 1.25f, 0.75f, 360.0, false, false,
     tomoRampWindow::Hamming, 1.0, 0, 0},
};

class ConeBeamNative : public ::testing::TestWithParam<NativeCase> {};
}  // namespace

TEST_P(ConeBeamNative, MatchesTheLayeredEngineWithinFloatRounding) {
  const NativeCase& c = GetParam();
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const RunOptions layeredOptions = OptionsOf(c, scan, tomoGpuEngineKind::Layered);
    const RunOptions nativeOptions = OptionsOf(c, scan, tomoGpuEngineKind::Native);
    const std::vector<float> frames = FramesOf(scan, projections, layeredOptions);
    const RunResult layered = conebeam::Run(kind, scan, frames, layeredOptions);
    const RunResult native = conebeam::Run(kind, scan, frames, nativeOptions);
    ASSERT_TRUE(layered.Succeeded && native.Succeeded) << conebeam::Name(kind);
    const int slices = c.PartSlices > 0 ? c.PartSlices : c.Slices;
    ASSERT_EQ(native.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * slices);
    ASSERT_EQ(native.Volume.size(), layered.Volume.size());
    const double peak = Peak(layered.Volume);
    // A volume of zeros would agree with anything.
    ASSERT_GT(peak, 0.0) << conebeam::Name(kind);
    EXPECT_LE(LargestDifference(native.Volume, layered.Volume), 1e-5 * peak)
        << conebeam::Name(kind) << ": peak " << peak;
    // The run's shape is the same: the same progress reports, no messages.
    EXPECT_EQ(native.Progress, layered.Progress) << conebeam::Name(kind);
    EXPECT_TRUE(native.Messages.empty()) << conebeam::Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamNative, ::testing::ValuesIn(NativeCases), CaseName);

namespace {
// A scan whose projections each have their own geometry (the filters then
// hand both engines one texture matrix per projection).
struct OrbitCase {
  const char* Name;
  int Columns, Rows;
  int Width, Height, Slices, Blocks;
  int InterpolationType;
  bool ShortScan;
  // Angles: Steps of StepDegrees from StartDegrees, each moved by up to
  // Jitter degrees, the steps listed in Missing left out.
  int Steps;
  double StartDegrees, StepDegrees, Jitter;
  std::vector<int> Missing;
  // Per-projection offsets and distances drawn within these amplitudes
  // (0: none); tilts of the orbit and the detector in degrees.
  double SourceOffset, DetectorOffset, DistanceChange, OutOfPlane, InPlane;
  // A slab of the volume from the detector rows its box throws its shadow
  // on; none when PartSlices is 0.
  int FirstSlice, PartSlices;
};

std::string OrbitCaseName(const ::testing::TestParamInfo<OrbitCase>& info) { return info.param.Name; }

Scan ScanOf(const OrbitCase& c) {
  Scan scan;
  scan.Columns = c.Columns;
  scan.Rows = c.Rows;
  scan.Width = c.Width;
  scan.Height = c.Height;
  scan.Slices = c.Slices;
  scan.Blocks = c.Blocks;
  scan.InterpolationType = c.InterpolationType;
  return scan;
}

tomoConeBeamOrbit OrbitOf(const OrbitCase& c, Scan& scan) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  tomoConeBeamOrbitParameters q;
  for (int p = 0; p < c.Steps; ++p) {
    const double angle = c.StartDegrees + p * c.StepDegrees + c.Jitter * unit(random);
    const double draws[6] = {unit(random), unit(random), unit(random),
                             unit(random), unit(random), unit(random)};
    if (std::find(c.Missing.begin(), c.Missing.end(), p) != c.Missing.end()) continue;
    q.Angles.push_back(angle);
    if (c.SourceOffset != 0.0) {
      q.SourceOffsetX.push_back(c.SourceOffset * draws[0]);
      q.SourceOffsetY.push_back(c.SourceOffset * draws[1]);
    }
    if (c.DetectorOffset != 0.0) {
      q.DetectorOffsetX.push_back(c.DetectorOffset * draws[2]);
      q.DetectorOffsetY.push_back(c.DetectorOffset * draws[3]);
    }
    if (c.DistanceChange != 0.0) {
      q.SourceToCenter.push_back(scan.SourceToCenter * (1.0 + c.DistanceChange * draws[4]));
      q.SourceToDetector.push_back(scan.SourceToDetector * (1.0 + c.DistanceChange * draws[5]));
    }
    if (c.OutOfPlane != 0.0 || c.InPlane != 0.0) {
      q.OutOfPlaneAngle.push_back(c.OutOfPlane);
      q.InPlaneAngle.push_back(c.InPlane);
    }
  }
  scan.Projections = static_cast<int>(q.Angles.size());
  std::string problem;
  tomoConeBeamOrbit orbit = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  return orbit;
}

RunOptions OptionsOf(const OrbitCase& c, const Scan& scan, const tomoConeBeamOrbit& orbit,
                     tomoGpuEngineKind engine) {
  RunOptions options;
  options.Engine = engine;
  options.Orbit = orbit;
  options.Weighting.ShortScanWeighting = c.ShortScan;
  if (c.PartSlices > 0) {
    const double dz = (scan.Fov[5] - scan.Fov[4]) / scan.Slices;
    const double box[6] = {scan.Fov[0],
                           scan.Fov[1],
                           scan.Fov[2],
                           scan.Fov[3],
                           scan.Fov[4] + c.FirstSlice * dz,
                           scan.Fov[4] + (c.FirstSlice + c.PartSlices) * dz};
    options.Part.FirstSlice = c.FirstSlice;
    options.Part.VolumeSlices = scan.Slices;
    orbit.RowsSeen(box, options.Part.FirstRow, options.Part.FrameRows);
    options.Slices = c.PartSlices;
  }
  return options;
}

// Of the voxels where the volumes `a` and `b` differ by more than `bound`,
// those with a sample in some projection within 1e-3 texels of a texel's
// edge (nearest sampling's rounding may go either way there; the engines'
// coordinates are single precision, about 1e-5 texels off on these
// detectors).
std::vector<bool> OnTexelEdges(const Scan& scan, const tomoConeBeamOrbit& orbit, tomoPhantom::RowOrder order,
                               const std::vector<float>& a, const std::vector<float>& b, double bound) {
  const tomoPhantom::Grid3D grid = scan.Grid(order);
  std::vector<bool> ties(a.size(), false);
  const auto nearEdge = [](double index) {
    // Texel k covers index k - 0.5 .. k + 0.5 (index at pixel centres).
    const double from = index + 0.5 - std::floor(index + 0.5);
    return std::min(from, 1.0 - from) < 1e-3;
  };
  std::size_t i = 0;
  for (int k = 0; k < grid.slices; ++k)
    for (int row = 0; row < grid.plane.height; ++row)
      for (int column = 0; column < grid.plane.width; ++column, ++i) {
        if (!(std::fabs(static_cast<double>(a[i]) - b[i]) > bound)) continue;
        const double x = grid.plane.X(column), y = grid.plane.Y(row), z = grid.Z(k);
        for (int p = 0; p < orbit.Projections() && !ties[i]; ++p) {
          const std::array<double, 12> m = orbit.Matrix(p);
          const double w = m[8] * x + m[9] * y + m[10] * z + m[11];
          ties[i] = nearEdge((m[0] * x + m[1] * y + m[2] * z + m[3]) / w) ||
                    nearEdge((m[4] * x + m[5] * y + m[6] * z + m[7]) / w);
        }
      }
  return ties;
}

const OrbitCase OrbitCases[] = {
    // Angles off by up to 0.6 degrees with projections missing (a gap of
    // three in a row), a last partial group, several passes of projections.
    {"JitteredAnglesWithGaps", 48,  40,  32,  28,  10,  1, 2, false, 90, 0.0, 4.0, 0.6,
     {5, 40, 41, 42, 77},      0.0, 0.0, 0.0, 0.0, 0.0, 0, 0},
    // Every projection's source and detector moved and its distances changed,
    // nearest sampling, in uneven blocks.
    {"SourceAndDetectorOffsets",
     48,
     40,
     30,
     30,
     9,
     2,
     0,
     false,
     60,
     10.0,
     6.0,
     0.3,
     {},
     8.0,
     5.0,
     0.03,
     0.0,
     0.0,
     0,
     0},
    // An orbit tilted out of its plane and a detector turned in its plane.
    {"TiltedOrbitAndTurnedDetector",
     48,
     48,
     28,
     28,
     12,
     3,
     2,
     false,
     72,
     0.0,
     5.0,
     0.2,
     {},
     0.0,
     0.0,
     0.0,
     5.0,
     4.0,
     0,
     0},
    // A short arc of uneven angles with its redundancy weights.
    {"ShortScanOfUnevenAngles",
     48,
     32,
     24,
     24,
     8,
     1,
     2,
     true,
     50,
     30.0,
     4.4,
     0.5,
     {12},
     4.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0,
     0},
    // A slab from the rows its box's shadow covers in any projection (the
    // rest of each frame reads as zero), on a tilted orbit with offsets.
    {"SlabOfATiltedOrbit",
     40,
     48,
     24,
     24,
     24,
     2,
     2,
     false,
     60,
     0.0,
     6.0,
     0.3,
     {7},
     6.0,
     3.0,
     0.0,
     4.0,
     0.0,
     15,
     7},
};

class ConeBeamNativeOrbit : public ::testing::TestWithParam<OrbitCase> {};
}  // namespace

// Per-projection matrices: the processor engine reads each projection's own
// matrix as the GPU engine loads it, group by group.
TEST_P(ConeBeamNativeOrbit, MatchesTheLayeredEngineWithinFloatRounding) {
  const OrbitCase& c = GetParam();
  Scan scan = ScanOf(c);
  const tomoConeBeamOrbit orbit = OrbitOf(c, scan);
  ASSERT_FALSE(orbit.Empty());
  ASSERT_FALSE(orbit.Regular());
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0), orbit);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const RunOptions layeredOptions = OptionsOf(c, scan, orbit, tomoGpuEngineKind::Layered);
    const RunOptions nativeOptions = OptionsOf(c, scan, orbit, tomoGpuEngineKind::Native);
    const std::vector<float> frames = FramesOf(scan, projections, layeredOptions);
    const RunResult layered = conebeam::Run(kind, scan, frames, layeredOptions);
    const RunResult native = conebeam::Run(kind, scan, frames, nativeOptions);
    ASSERT_TRUE(layered.Succeeded && native.Succeeded)
        << conebeam::Name(kind) << ": " << (layered.Messages.empty() ? "" : layered.Messages.front())
        << (native.Messages.empty() ? "" : native.Messages.front());
    const int slices = c.PartSlices > 0 ? c.PartSlices : c.Slices;
    ASSERT_EQ(native.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * slices);
    ASSERT_EQ(native.Volume.size(), layered.Volume.size());
    const double peak = Peak(layered.Volume);
    // A volume of the head (densities about 1 inside the skull) and not of
    // zeros or of a misplaced projection.
    ASSERT_GT(peak, 0.5) << conebeam::Name(kind);
    // Nearest sampling jumps a whole texel where a sample lies on a texel's
    // edge: there the engines' roundings of the coordinates may pick either
    // texel.  Such voxels are left out (each must have such a sample).
    const std::vector<bool> ties = c.InterpolationType == 0
                                       ? OnTexelEdges(scan, orbit, conebeam::RowOrderOf(kind), native.Volume,
                                                      layered.Volume, 1e-5 * peak)
                                       : std::vector<bool>(native.Volume.size(), false);
    double difference = 0.0;
    std::size_t tied = 0;
    for (std::size_t i = 0; i < native.Volume.size(); ++i)
      if (ties[i])
        ++tied;
      else
        difference =
            std::max(difference, std::fabs(static_cast<double>(native.Volume[i]) - layered.Volume[i]));
    std::cout << conebeam::Name(kind) << ": largest difference " << difference / peak << " of the peak"
              << (tied > 0 ? ", voxels with a sample on a texel's edge left out: " + std::to_string(tied)
                           : "")
              << "\n";
    EXPECT_LE(difference, 1e-5 * peak) << conebeam::Name(kind) << ": peak " << peak;
    EXPECT_EQ(native.Progress, layered.Progress) << conebeam::Name(kind);
    EXPECT_TRUE(native.Messages.empty()) << conebeam::Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamNativeOrbit, ::testing::ValuesIn(OrbitCases), OrbitCaseName);

// Per-projection matrices on one and on several threads: bit for bit.
TEST(ConeBeamNativeOrbitThreads, TheVolumeIsTheSameBitForBitOnAnyThreadCount) {
  const OrbitCase& c = OrbitCases[1];
  Scan scan = ScanOf(c);
  const tomoConeBeamOrbit orbit = OrbitOf(c, scan);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0), orbit);
  const RunOptions options = OptionsOf(c, scan, orbit, tomoGpuEngineKind::Native);
  RunResult one;
  {
    NativeThreads threads(1);
    one = conebeam::Run(FilterKind::Fast, scan, projections, options);
  }
  ASSERT_TRUE(one.Succeeded);
  ASSERT_GT(Peak(one.Volume), 0.5);
  for (const int count : {3, 15}) {
    NativeThreads threads(count);
    const RunResult several = conebeam::Run(FilterKind::Fast, scan, projections, options);
    ASSERT_TRUE(several.Succeeded);
    EXPECT_EQ(DifferingVoxels(several.Volume, one.Volume), 0u) << count << " threads";
  }
}

// Every voxel adds its projections in the same order whoever computes it.
TEST(ConeBeamNativeThreads, TheVolumeIsTheSameBitForBitOnAnyThreadCount) {
  const NativeCase& c = NativeCases[9];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const RunOptions options = OptionsOf(c, scan, tomoGpuEngineKind::Native);
    RunResult one;
    {
      NativeThreads threads(1);
      one = conebeam::Run(kind, scan, projections, options);
    }
    ASSERT_TRUE(one.Succeeded);
    ASSERT_GT(Peak(one.Volume), 0.0);
    for (const int count : {2, 3, 15}) {
      NativeThreads threads(count);
      const RunResult several = conebeam::Run(kind, scan, projections, options);
      ASSERT_TRUE(several.Succeeded) << count << " threads";
      ASSERT_EQ(several.Volume.size(), one.Volume.size());
      EXPECT_EQ(DifferingVoxels(several.Volume, one.Volume), 0u)
          << conebeam::Name(kind) << ", " << count << " threads";
    }
  }
}

// The engine sums a pass in the output it was told of (AccumulateInto) or in
// sums of its own and copies them there; the volume is the same bit for bit
// either way, and what the output held before is replaced, not added to.
// Rows of 48 voxels (whole lines of 16) sum in the output, rows of 40 cannot.
TEST(ConeBeamNativeSums, InTheOutputAsInItsOwnSums) {
  for (const int width : {48, 40}) {
    tomoGpuEngineRun run;
    run.ProjectionColumns = 40;
    run.ProjectionRows = 32;
    run.Width = width;
    run.Height = 36;
    const double view[6] = {-0.5 * width, 0.5 * width, -18.0, 18.0, -200.0, 200.0};
    std::copy(view, view + 6, run.View);
    run.Blocks = tomoVolumeBlocks::Plan(9, 2);
    for (int k = 0; k < 9; ++k) run.SliceDepths.push_back(static_cast<float>(k) - 4.0f);
    float orthoDepth = 0.0f;
    tomoConeBeamFrustum(0.0f, 0.0f, 100.0f, 40.0f, 32.0f, run.Frustum, orthoDepth);
    run.Dtheta = 3.0f;
    const int groups = 6;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> images(static_cast<std::size_t>(groups) * 8 * 40 * 32);
    for (float& v : images) v = value(random);

    const std::size_t sliceSize = static_cast<std::size_t>(width) * run.Height;
    auto reconstruct = [&](bool toldOfOutput) {
      tomoNativeEngine engine(nullptr, "test", 8, run);
      EXPECT_TRUE(engine.Start());
      std::vector<float> volume(9 * sliceSize, 7.0f);
      for (int b = 0; b < run.Blocks.Count; ++b) {
        float* out = volume.data() + static_cast<std::size_t>(run.Blocks.FirstSlice(b)) * sliceSize;
        if (toldOfOutput) engine.AccumulateInto(b, 1, out);
        for (int g = 0; g < groups; ++g) {
          engine.Place(static_cast<float>(g * 8) * run.Dtheta);
          engine.Upload(b, images.data() + static_cast<std::size_t>(g) * 8 * 40 * 32);
          engine.Draw(b);
        }
        engine.ReadBack(b, 1, out);
      }
      engine.Stop();
      return volume;
    };
    const std::vector<float> told = reconstruct(true);
    const std::vector<float> own = reconstruct(false);
    EXPECT_GT(Peak(own), 0.0) << width;
    EXPECT_EQ(DifferingVoxels(told, own), 0u) << width;

    // What an application counts for the engine: without the sums exactly
    // where they go to the output.
    const std::uint64_t rowStride = (width + 15) / 16 * 16;
    const std::uint64_t sums = std::uint64_t(run.Blocks.Size) * run.Height * rowStride * 4;
    const std::uint64_t counted = tomoNativeEngineHeldBytes(8, 40, 32, width, run.Height, run.Blocks.Size, 1);
    EXPECT_EQ(tomoNativeEngineHeldBytes(8, 40, 32, width, run.Height, run.Blocks.Size, 1, true),
              width % 16 == 0 ? counted - sums : counted)
        << width;
    EXPECT_EQ(tomoNativeEngineHeldBytes(7, 40, 1, width, run.Height, 9, 9, true),
              tomoNativeEngineHeldBytes(7, 40, 1, width, run.Height, 9, 9))
        << "fan beam keeps its own sums";
  }
}

// A stop asked for at a progress report ends the run there, as it does on the
// GPU.
TEST(ConeBeamNativeAbort, AStopAtAReportEndsTheRun) {
  const NativeCase& c = NativeCases[9];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    RunOptions native = OptionsOf(c, scan, tomoGpuEngineKind::Native);
    RunOptions layered = OptionsOf(c, scan, tomoGpuEngineKind::Layered);
    native.StopAtReport = layered.StopAtReport = 5;
    const RunResult a = conebeam::Run(kind, scan, projections, native);
    const RunResult b = conebeam::Run(kind, scan, projections, layered);
    EXPECT_EQ(a.Succeeded, b.Succeeded) << conebeam::Name(kind);
    EXPECT_EQ(a.Progress, b.Progress) << conebeam::Name(kind);
  }
}

// Run by ctest with no display and no usable OpenGL context choice: the GPU
// engine cannot start, the processor engine reconstructs.
TEST(ConeBeamNativeWithoutOpenGl, ReconstructsWhereNoContextCanBeMade) {
  const char* choice = std::getenv("TOMO_GL_CONTEXT");
  if (choice == nullptr || std::string(choice) != "none")
    GTEST_SKIP() << "run with TOMO_GL_CONTEXT=none (see the CMake test of this name)";
  const NativeCase& c = NativeCases[0];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const RunResult layered =
        conebeam::Run(kind, scan, projections, OptionsOf(c, scan, tomoGpuEngineKind::Layered));
    EXPECT_FALSE(layered.Succeeded) << conebeam::Name(kind);
    const RunResult native =
        conebeam::Run(kind, scan, projections, OptionsOf(c, scan, tomoGpuEngineKind::Native));
    ASSERT_TRUE(native.Succeeded) << conebeam::Name(kind);
    EXPECT_GT(Peak(native.Volume), 0.0) << conebeam::Name(kind);
    EXPECT_TRUE(native.Messages.empty()) << conebeam::Name(kind);
  }
}
