// The processor engine of both cone-beam filters against the layered GPU
// engine: the same volume to float rounding (1e-5 of the peak) over sizes,
// sampling, offsets, short scans, shifted detectors, ramp windows, blocks and
// parts of a volume; the same volume bit for bit on any thread count; and a
// run with no OpenGL at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tomoConeBeamTestSupport.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace
{
struct NativeCase
{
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

Scan ScanOf(const NativeCase& c)
{
  Scan scan;
  scan.Columns = c.Columns;
  scan.Rows = c.Rows;
  scan.Projections = c.Projections;
  scan.Width = c.Width;
  scan.Height = c.Height;
  scan.Slices = c.Slices;
  scan.Blocks = c.Blocks;
  scan.InterpolationType = c.InterpolationType;
  scan.ColumnOffset = c.ColumnOffset;
  scan.RowOffset = c.RowOffset;
  scan.EndAngle = c.EndAngle;
  return scan;
}

RunOptions OptionsOf(const NativeCase& c, const Scan& scan, tomoGpuEngineKind engine)
{
  RunOptions options;
  options.Engine = engine;
  options.Weighting.ShortScanWeighting = c.ShortScan;
  options.Weighting.OffsetDetectorWeighting = c.OffsetDetector;
  options.Weighting.RampWindow = c.Window;
  options.Weighting.RampCutoff = c.Cutoff;
  if (c.PartSlices > 0)
  {
    options.Part = tomoConeBeamPart::ForSlab(scan.LibraryGeometry(), scan.Fov, scan.Slices,
                                             c.FirstSlice, c.PartSlices);
    options.Slices = c.PartSlices;
  }
  return options;
}

// The rows of every projection a part's frames hold.
std::vector<float> FramesOf(const Scan& scan, const std::vector<float>& projections,
                            const RunOptions& options)
{
  const tomoConeBeamPart& part = options.Part;
  if (part.FrameRows == 0)
    return projections;
  const std::size_t row = static_cast<std::size_t>(scan.Columns);
  std::vector<float> band(row * part.FrameRows * scan.Projections);
  for (int p = 0; p < scan.Projections; ++p)
    std::memcpy(band.data() + row * part.FrameRows * p,
                projections.data() + row * (static_cast<std::size_t>(scan.Rows) * p + part.FirstRow),
                row * part.FrameRows * sizeof(float));
  return band;
}

double Peak(const std::vector<float>& volume)
{
  double peak = 0.0;
  for (float v : volume)
    peak = std::max(peak, std::fabs(static_cast<double>(v)));
  return peak;
}

double LargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

std::size_t DifferingVoxels(const std::vector<float>& a, const std::vector<float>& b)
{
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
      ++differing;
  return differing;
}

// Sets the processor engine's thread count for the runs in its scope.
class NativeThreads
{
public:
  explicit NativeThreads(int threads)
  {
    const char* old = std::getenv("TOMO_NATIVE_THREADS");
    Had = old != nullptr;
    if (Had)
      Old = old;
    setenv("TOMO_NATIVE_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~NativeThreads()
  {
    if (Had)
      setenv("TOMO_NATIVE_THREADS", Old.c_str(), 1);
    else
      unsetenv("TOMO_NATIVE_THREADS");
  }

private:
  bool Had = false;
  std::string Old;
};

std::string CaseName(const ::testing::TestParamInfo<NativeCase>& info)
{
  return info.param.Name;
}

const NativeCase NativeCases[] = {
  // Odd sizes everywhere and a last, partial group of projections.
  {"OddSizes", 33, 17, 23, 15, 11, 7, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 0, 0},
  {"NearestSamplingAndOffsets", 32, 24, 24, 20, 18, 6, 2, 0, 3.5f, -2.25f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 0, 0},
  // Non-square slices in an uneven split of blocks (5 + 4 slices), more
  // voxels than a vector per line.
  {"NonSquareSlicesInBlocks", 40, 28, 20, 40, 24, 9, 2, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 0, 0},
  {"MoreBlocksThanSlices", 24, 24, 16, 16, 16, 3, 5, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 0, 0},
  // A short scan with its redundancy weights.
  {"ShortScan", 48, 32, 40, 24, 24, 8, 1, 2, 0.0f, 0.0f, 220.0, true, false, tomoRampWindow::Hamming, 1.0, 0, 0},
  // A shifted detector: the filtered rows are widened past the detector.
  {"OffsetDetector", 40, 32, 48, 24, 24, 8, 2, 2, 12.0f, 1.5f, 360.0, false, true, tomoRampWindow::Hamming, 1.0, 0, 0},
  // Other ramp windows, one with a lowered cut-off.
  {"RamLakWindow", 32, 32, 32, 20, 20, 6, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::RamLak, 1.0, 0, 0},
  {"HannWindowCutOff", 32, 32, 32, 20, 20, 6, 1, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hann, 0.6, 0, 0},
  // A slab of a volume from the detector rows it projects onto (the frames
  // hold a window of rows; the rest reads as zero).
  {"PartOfAVolume", 32, 48, 24, 16, 16, 24, 2, 2, 0.0f, 0.0f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 15, 7},
  // Larger than a line of 16 voxels and many groups: several passes of 32
  // projections.
  {"SeveralPassesOfProjections", 64, 48, 100, 48, 40, 12, 3, 2, 1.25f, 0.75f, 360.0, false, false, tomoRampWindow::Hamming, 1.0, 0, 0},
};

class ConeBeamNative : public ::testing::TestWithParam<NativeCase>
{
};
}  // namespace

TEST_P(ConeBeamNative, MatchesTheLayeredEngineWithinFloatRounding)
{
  const NativeCase& c = GetParam();
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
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

// Every voxel adds its projections in the same order whoever computes it.
TEST(ConeBeamNativeThreads, TheVolumeIsTheSameBitForBitOnAnyThreadCount)
{
  const NativeCase& c = NativeCases[9];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
    const RunOptions options = OptionsOf(c, scan, tomoGpuEngineKind::Native);
    RunResult one;
    {
      NativeThreads threads(1);
      one = conebeam::Run(kind, scan, projections, options);
    }
    ASSERT_TRUE(one.Succeeded);
    ASSERT_GT(Peak(one.Volume), 0.0);
    for (const int count : {2, 3, 15})
    {
      NativeThreads threads(count);
      const RunResult several = conebeam::Run(kind, scan, projections, options);
      ASSERT_TRUE(several.Succeeded) << count << " threads";
      ASSERT_EQ(several.Volume.size(), one.Volume.size());
      EXPECT_EQ(DifferingVoxels(several.Volume, one.Volume), 0u)
        << conebeam::Name(kind) << ", " << count << " threads";
    }
  }
}

// A stop asked for at a progress report ends the run there, as it does on the
// GPU.
TEST(ConeBeamNativeAbort, AStopAtAReportEndsTheRun)
{
  const NativeCase& c = NativeCases[9];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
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
TEST(ConeBeamNativeWithoutOpenGl, ReconstructsWhereNoContextCanBeMade)
{
  const char* choice = std::getenv("TOMO_GL_CONTEXT");
  if (choice == nullptr || std::string(choice) != "none")
    GTEST_SKIP() << "run with TOMO_GL_CONTEXT=none (see the CMake test of this name)";
  const NativeCase& c = NativeCases[0];
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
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
