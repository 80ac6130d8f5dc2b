// Scanner data through the whole program: folders of detector counts with
// flat and dark fields, RTK data sets in and out, detector geometry from
// headers, compressed MetaImage, and `info` on all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "MetaImageReader.h"
#include "RtkVolumeGrid.h"
#include "StackFiles.h"
#include "ToolRun.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Metrics.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace tomorecon;

namespace {

// The cone-beam scan of the head of radius 1 every test here starts from:
// 64 x 64 pixels, 120 projections, the central ray off the detector's centre.
const std::string kConeScan =
    "phantom -q --beam cone --columns 64 --projections 120 --column-offset 2.5 --row-offset -1.5 --fov "
    "-1.05,1.05,-1.05,1.05,-1.05,1.05 --size 48,48,48";
const std::string kGrid = " --fov -1.05,1.05,-1.05,1.05,-1.05,1.05 --size 48,48,48";

SampleStack Read(const TestFolder& dir, const std::string& name) { return MetaImageReader::Read(dir / name); }

double MaxDifference(const SampleStack& a, const SampleStack& b) {
  EXPECT_EQ(a.Count(), b.Count());
  double worst = 0.0;
  for (std::size_t i = 0; i < a.Count() && i < b.Count(); ++i)
    worst = std::max(worst, std::abs(a.Value(i) - b.Value(i)));
  return worst;
}

bool SameSamples(const SampleStack& a, const SampleStack& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Bytes(), b.Bytes(), a.ByteSize()) == 0;
}

// Detector counts of line integrals p with a gain pattern G and a dark offset
// D per pixel: I = D + G I0 exp(-p), rounded to 16 bits; one TIFF per frame,
// named without zero padding so that only a natural order reads them right.
struct SimulatedDetector {
  static constexpr double kI0 = 40000.0;
  static double Gain(int c, int r) { return 0.75 + 0.05 * ((7 * c + 3 * r) % 11); }
  static double Dark(int c, int r) { return 90.0 + (5 * c + r) % 37; }

  static void WriteCounts(const SampleStack& p, const std::string& folder,
                          const std::vector<std::pair<int, int>>& dead = {}) {
    std::filesystem::create_directories(folder);
    const int w = p.Nx(), h = p.Ny();
    for (int k = 0; k < p.Nz(); ++k) {
      SampleStack frame(ElementType::UInt16, w, h, 1);
      frame.dims = 2;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          frame.SetValue(r * w + c, Dark(c, r) + Gain(c, r) * kI0 * std::exp(-p.Value((k * h + r) * w + c)));
      for (const auto& [c, r] : dead) frame.SetValue(r * w + c, 20);
      StackFiles::Write(folder + "/proj_" + std::to_string(k) + ".tif", frame);
    }
  }
  // `frames` frames of the flat (or dark) field; `dead` pixels get a flat at the dark level.
  static void WriteField(const std::string& path, int w, int h, int frames, bool flat,
                         const std::vector<std::pair<int, int>>& dead = {}) {
    SampleStack field(ElementType::UInt16, w, h, frames);
    for (int k = 0; k < frames; ++k)
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const bool isDead = std::find(dead.begin(), dead.end(), std::make_pair(c, r)) != dead.end();
          // Frames alternate half a count around the level, which the average removes.
          const double level = (flat && !isDead ? Gain(c, r) * kI0 : 0.0) + Dark(c, r) + (k % 2 ? 0.5 : -0.5);
          field.SetValue((k * h + r) * w + c, level);
        }
    StackFiles::Write(path, field);
  }
};

TEST(ScannerData, CountsFolderWithFlatAndDarkMatchesTheLineIntegrals) {
  TestFolder dir;
  ToolResult r = RunTool(dir, kConeScan + " -o p.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack p = Read(dir, "p.mha");
  SimulatedDetector::WriteCounts(p, dir / "scan");
  SimulatedDetector::WriteField(dir / "flat.tif", 64, 64, 4, true);
  std::filesystem::create_directories(dir / "dark");
  SimulatedDetector::WriteField(dir / "dark/d1.mha", 64, 64, 1, false);
  SimulatedDetector::WriteField(dir / "dark/d2.mha", 64, 64, 1, false);

  r = RunTool(dir, "fdk p.mha --geometry p.json -q" + kGrid + " -o clean.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk scan --flat flat.tif --dark dark --geometry p.json -q" + kGrid + " -o counts.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const double difference = MaxDifference(Read(dir, "clean.mha"), Read(dir, "counts.mha"));
  RecordProperty("max_difference", std::to_string(difference));
  EXPECT_LT(difference, 1e-3);

  // The same through a pattern.
  r = RunTool(dir, "fdk 'scan/proj_*.tif' --flat flat.tif --dark 'dark/d*.mha' --geometry p.json -q" + kGrid +
                       " -o glob.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SameSamples(Read(dir, "counts.mha"), Read(dir, "glob.mha")));
}

TEST(ScannerData, DeadPixelsAreReportedFilledAndDoNotSpoilTheImage) {
  TestFolder dir;
  ToolResult r = RunTool(dir, kConeScan + " -o p.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack p = Read(dir, "p.mha");
  const std::vector<std::pair<int, int>> dead = {{20, 30}, {21, 30}, {40, 7}};
  SimulatedDetector::WriteCounts(p, dir / "scan", dead);
  SimulatedDetector::WriteField(dir / "flat.tif", 64, 64, 2, true, dead);
  SimulatedDetector::WriteField(dir / "dark.tif", 64, 64, 2, false);

  r = RunTool(dir, "fdk p.mha --geometry p.json -q" + kGrid + " -o clean.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir,
              "fdk scan --flat flat.tif --dark dark.tif --geometry p.json -q" + kGrid + " -o filled.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("3 dead pixels"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("first at column 40, row 7"), std::string::npos) << r.err;
  const SampleStack clean = Read(dir, "clean.mha"), filled = Read(dir, "filled.mha");
  double sum = 0.0;
  for (std::size_t i = 0; i < clean.Count(); ++i) sum += std::abs(clean.Value(i) - filled.Value(i));
  const double meanDifference = sum / clean.Count();
  RecordProperty("mean_difference", std::to_string(meanDifference));
  // A dead pixel left unfilled is a line integral of about 13.8: its streaks
  // would move the mean by far more than this.
  EXPECT_LT(meanDifference, 1e-3);

  r = RunTool(dir, "fdk scan --flat flat.tif --dark dark.tif --strict --geometry p.json -q" + kGrid +
                       " -o strict.mha");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--strict"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "strict.mha"));
}

// Fan beam: one sinogram per file, twelve slices of the 3-D head, named 1 to
// 12: read in natural order they give the stack's reconstruction exactly.
TEST(ScannerData, SinogramFolderInNaturalOrderGivesTheStacksReconstruction) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir,
              "phantom -q --beam fan --shape shepp-logan-3d --channels 64 --projections 90 --slices 12 "
              "--fov -1,1,-1,1,-0.6,0.6 --size 32,32 -o stack.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack stack = Read(dir, "stack.mha");
  std::filesystem::create_directories(dir / "sino");
  for (int k = 0; k < 12; ++k) {
    SampleStack one(ElementType::Float32, 64, 90, 1);
    one.dims = 2;
    std::memcpy(one.Bytes(), stack.Bytes() + one.ByteSize() * k, one.ByteSize());
    one.spacing = stack.spacing;
    one.origin = stack.origin;
    StackFiles::Write(dir / ("sino/s" + std::to_string(k + 1) + (k % 2 ? ".tif" : ".mha")), one);
  }
  r = RunTool(dir, "fbp stack.mha --geometry stack.json -q --size 32,32 -o a.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp sino --geometry stack.json -q --size 32,32 -o b.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SameSamples(Read(dir, "a.mha"), Read(dir, "b.mha")));
}

// An RTK data set written by `phantom` and reconstructed in RTK's frame
// matches the head rasterised on RTK's grid; a ball off the axis lands on
// RTK's voxel for its place.
TEST(ScannerData, RtkDataSetReconstructsInRtksFrame) {
  TestFolder dir;
  ToolResult r = RunTool(dir, kConeScan + " --write-rtk-geometry scan.xml -o rtk.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "rtk.json"));
  // RTK's grid: 48 voxels of 0.04375 across X and Z (y here), 40 along Y (z here) shifted up by 0.1.
  const std::string grid = " --dimension 48,40,48 --spacing 0.04375 --origin -1.028125,-0.753125,-1.028125";
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry scan.xml -q" + grid + " -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack rec = Read(dir, "rec.mha");
  ASSERT_EQ(rec.Nx(), 48);
  ASSERT_EQ(rec.Ny(), 40);
  ASSERT_EQ(rec.Nz(), 48);
  EXPECT_NEAR(rec.origin[1], -0.753125, 1e-12);

  const RtkVolumeGrid rtkGrid =
      RtkVolumeGrid::FromOptions("48,40,48", "0.04375", "-1.028125,-0.753125,-1.028125");
  tomoPhantom::Grid3D ours;
  ours.plane = {-1.05, 1.05, -1.05, 1.05, 48, 48, tomoPhantom::RowOrder::YMinFirst};
  ours.z0 = -0.775;
  ours.z1 = -0.775 + 40 * 0.04375;
  ours.slices = 40;
  const auto truthOurs = tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan3D(1.0), ours, 2);
  SampleStack truth = rtkGrid.ToRtkVolume(SampleStack::FromFloat(truthOurs, 48, 48, 40));
  // Inside the cylinder the detector sees, away from the slices FDK cannot reach (RTK's Y is slices here).
  const auto maskOurs = tomoPhantom::Mask::Cylinder(ours, 1.0) & tomoPhantom::Mask::Slab(ours, 8, 32);
  std::vector<float> mask(maskOurs.Size());
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = maskOurs[i] ? 1.0f : 0.0f;
  const SampleStack maskRtk = rtkGrid.ToRtkVolume(SampleStack::FromFloat(mask, 48, 48, 40));
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < rec.Count(); ++i) {
    if (maskRtk.Value(i) == 0.0) continue;
    sum += std::abs(rec.Value(i) - truth.Value(i));
    ++n;
  }
  const double mae = sum / n;
  RecordProperty("mae", std::to_string(mae));
  // The bound of the cone-beam accuracy tests for the same head.
  EXPECT_LT(mae, 0.08);

  // A small ball at (x, y, z) = (0.5, -0.3, 0.4) is RTK's (X, Y, Z) = (0.5, 0.4, -0.3).
  r = RunTool(dir,
              "phantom -q --beam cone --shape point --point 0.5,-0.3,0.4 --point-radius 0.08 --columns 64 "
              "--projections 120 --column-offset -3 --row-offset 2 --fov -1,1,-1,1,-1,1 --write-rtk-geometry "
              "pt.xml -o pt.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk pt.mha --rtk-geometry pt.xml -q --dimension 40 --spacing 0.05 -o ptrec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<float> v = Read(dir, "ptrec.mha").ToFloat();
  const std::size_t best = std::max_element(v.begin(), v.end()) - v.begin();
  // RTK's voxel centres at -0.975 + 0.05 n.
  EXPECT_NEAR(static_cast<double>(best % 40), (0.5 + 0.975) / 0.05, 1.0);
  EXPECT_NEAR(static_cast<double>(best / 40 % 40), (0.4 + 0.975) / 0.05, 1.0);
  EXPECT_NEAR(static_cast<double>(best / 1600), (-0.3 + 0.975) / 0.05, 1.0);
}

// RTK's own data: 120 projections of its Shepp-Logan over 220 degrees with a
// shifted detector, against the phantom RTK drew on the same grid, as mean
// absolute error and correlation inside the phantom.
struct SampleFigures {
  double mae = NAN, correlation = NAN;
};

SampleFigures RtkSampleFigures(const TestFolder& dir, const std::string& options,
                               const std::string& method = "fdk") {
  const std::string samples = TOMO_RTK_SHARED_SAMPLES;
  const ToolResult r =
      RunTool(dir, method + " " + samples + "/short-scan-offset-projections.mha --rtk-geometry " + samples +
                       "/short-scan-offset.xml --dimension 64 --spacing 2 -q " + options + " -o rec.mha");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  if (r.exitCode != 0) return {};
  const SampleStack rec = Read(dir, "rec.mha");
  const SampleStack truth = MetaImageReader::Read(samples + "/short-scan-offset-truth.mha");
  EXPECT_EQ(rec.Count(), truth.Count());
  EXPECT_EQ(rec.origin, truth.origin);
  EXPECT_EQ(rec.spacing, truth.spacing);
  if (rec.Count() != truth.Count()) return {};
  double sum = 0, meanRec = 0, meanTruth = 0;
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < truth.Count(); ++i)
    if (truth.Value(i) > 0) inside.push_back(i);
  for (std::size_t i : inside) {
    sum += std::abs(rec.Value(i) - truth.Value(i));
    meanRec += rec.Value(i);
    meanTruth += truth.Value(i);
  }
  meanRec /= inside.size();
  meanTruth /= inside.size();
  double covariance = 0, varianceRec = 0, varianceTruth = 0;
  for (std::size_t i : inside) {
    covariance += (rec.Value(i) - meanRec) * (truth.Value(i) - meanTruth);
    varianceRec += (rec.Value(i) - meanRec) * (rec.Value(i) - meanRec);
    varianceTruth += (truth.Value(i) - meanTruth) * (truth.Value(i) - meanTruth);
  }
  return {sum / inside.size(), covariance / std::sqrt(varianceRec * varianceTruth)};
}

// The classic reconstruction (no weights, the Hamming-tapered ramp) has its
// level off where rays were seen twice; what is checked of it is that every
// voxel lands where RTK puts it.  Measured: mean absolute error 0.131 and
// correlation 0.44; the same data read with either detector shift's sign
// reversed give 0.17 to 0.42 and correlations below zero.  With the program's
// defaults (the weights, which combine the short scan and the shifted
// detector in one weight per ray, and the Ram-Lak ramp): 0.0754 and 0.80,
// RTK's own figure with its short-scan weights alone (0.075, while its two
// weightings together give 0.44).
TEST(ScannerData, RtksShortScanSampleLandsOnRtksGridAndIsWeighted) {
  ASSERT_TRUE(
      std::filesystem::exists(std::string(TOMO_RTK_SHARED_SAMPLES) + "/short-scan-offset-projections.mha"))
      << "RTK's samples are missing from tests/data/rtk";
  TestFolder dir;
  const SampleFigures plain = RtkSampleFigures(dir, "--short-scan off --offset-detector off --ramp hamming");
  RecordProperty("mae_unweighted", std::to_string(plain.mae));
  RecordProperty("correlation_unweighted", std::to_string(plain.correlation));
  EXPECT_LT(plain.mae, 0.15);
  EXPECT_GT(plain.correlation, 0.3);
  const SampleFigures weighted = RtkSampleFigures(dir, "");
  RecordProperty("mae", std::to_string(weighted.mae));
  RecordProperty("correlation", std::to_string(weighted.correlation));
  EXPECT_LT(weighted.mae, 0.08);
  EXPECT_GT(weighted.correlation, 0.75);
}

// The same data through the iterative commands, which weight nothing (the
// short scan and the shifted detector need no weights): what RTK's file and
// grid place must land on RTK's phantom.  Measured: sart (10 iterations,
// non-negative) mean absolute error 0.0736, correlation 0.795; cgls (20)
// 0.0802, 0.854 (fdk with its weights: 0.0754, 0.80).  The same sart on RTK's
// grid moved by one voxel (--origin -62,-63,-63): 0.0953, 0.538.
TEST(ScannerData, RtksShortScanSampleThroughTheIterativeCommands) {
  TestFolder dir;
  struct Run {
    std::string method, args;
    double maxMae, minCorrelation;
  };
  for (const Run& run : {Run{"sart", "--iterations 10 --nonnegative", 0.08, 0.75},
                         Run{"cgls", "--iterations 20", 0.09, 0.8}}) {
    const SampleFigures figures = RtkSampleFigures(dir, run.args, run.method);
    RecordProperty("mae_" + run.method, std::to_string(figures.mae));
    RecordProperty("correlation_" + run.method, std::to_string(figures.correlation));
    std::printf("RTK's short scan, %s: mean absolute error %.4f, correlation %.3f\n", run.method.c_str(),
                figures.mae, figures.correlation);
    EXPECT_LT(figures.mae, run.maxMae) << run.method;
    EXPECT_GT(figures.correlation, run.minCorrelation) << run.method;
  }
}

// project the other way: RTK's phantom as RTK drew it (64^3 voxels of 2 mm,
// RTK's frame) along RTK's orbit onto RTK's detector (96 x 72 pixels of 4 mm,
// pixel (0, 0) at (-190, -142)), against the projections RTK computed of
// the analytic phantom.  Measured: relative RMSE 3.36 % (the volume is RTK's
// raster of 2 mm voxels, the projections exact); with either detector axis
// mirrored 44 % and 17 %.
TEST(ScannerData, RtksPhantomProjectedOntoRtksProjections) {
  TestFolder dir;
  const std::string samples = TOMO_RTK_SHARED_SAMPLES;
  const ToolResult r =
      RunTool(dir, "project -q " + samples + "/short-scan-offset-truth.mha --rtk-geometry " + samples +
                       "/short-scan-offset.xml --dimension 96,72,120 --spacing 4 --origin "
                       "-190,-142 -o sim.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack simulated = Read(dir, "sim.mha");
  const SampleStack rtk = MetaImageReader::Read(samples + "/short-scan-offset-projections.mha");
  ASSERT_EQ(simulated.Count(), rtk.Count());
  EXPECT_EQ(simulated.spacing[0], 4.0);
  EXPECT_EQ(simulated.origin[1], -142.0);
  double error = 0.0, norm = 0.0;
  for (std::size_t i = 0; i < rtk.Count(); ++i) {
    error += (simulated.Value(i) - rtk.Value(i)) * (simulated.Value(i) - rtk.Value(i));
    norm += rtk.Value(i) * rtk.Value(i);
  }
  const double relative = std::sqrt(error / norm);
  RecordProperty("relative_rmse", std::to_string(relative));
  EXPECT_LT(relative, 0.045);
}

// Written by `fdk --write-rtk-geometry` from RTK's file or from this
// program's own geometry file, RTK's geometry reads back to the same volume,
// bit for bit; here for a short scan that turns back from 37 degrees with
// the central ray off the detector's centre (weighted as a short scan on a
// shifted detector).
TEST(ScannerData, RtkGeometryWrittenAndReadBackGivesTheSameVolumeBitForBit) {
  TestFolder dir;
  const std::string scan =
      "phantom -q --beam cone --columns 64 --projections 120 --column-offset 2.5 --row-offset -1.5 "
      "--start-angle 37 --end-angle -213";
  ToolResult r = RunTool(dir, scan + " --write-rtk-geometry scan.xml -o rtk.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, scan + " -o p.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string grid = " -q --dimension 32 --spacing 0.06";
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry scan.xml" + grid + " --write-rtk-geometry again.xml -o a.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir,
              "fdk p.mha --geometry p.json -q --size 16,16,16 --write-rtk-geometry ours.xml -o ours.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* written : {"again", "ours"}) {
    SCOPED_TRACE(written);
    r = RunTool(dir, std::string("fdk rtk.mha --rtk-geometry ") + written + ".xml" + grid + " -o b.mha");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SameSamples(Read(dir, "a.mha"), Read(dir, "b.mha")));
  }
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry again.xml --filter ct" + grid + " -o c.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry scan.xml --filter ct" + grid + " -o d.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SameSamples(Read(dir, "c.mha"), Read(dir, "d.mha")));
  EXPECT_LT(MaxDifference(Read(dir, "a.mha"), Read(dir, "c.mha")), 1e-4);  // fast and ct filters
}

// The detector's pitch and placement travel in the projection file's header:
// without detector flags the reconstruction is the one the geometry file gives,
// and compressed projections give it too.
TEST(ScannerData, DetectorFromTheHeaderAndCompressedFilesGiveTheSameVolume) {
  TestFolder dir;
  ToolResult r = RunTool(dir, kConeScan + " -o p.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, kConeScan + " --compress -o pz.mhd");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "pz.zraw"));
  r = RunTool(dir, "fdk p.mha --geometry p.json -q" + kGrid + " -o a.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir,
              "fdk pz.mhd --source-to-center 4 --source-to-detector 8 -q --compress" + kGrid + " -o b.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadText(dir / "b.mha").find("CompressedData = True"), std::string::npos);
  EXPECT_TRUE(SameSamples(Read(dir, "a.mha"), Read(dir, "b.mha")));
}

TEST(ScannerData, InfoDescribesFoldersPatternsAndRtkGeometry) {
  TestFolder dir;
  ToolResult r = RunTool(dir, kConeScan + " --write-rtk-geometry scan.xml -o rtk.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "info scan.xml");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("projections: 120"), std::string::npos) << r.out;
  r = RunTool(dir, "info rtk.mha --rtk-geometry scan.xml --dimension 32 --spacing 0.06");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("output: 32 x 32 x 32"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RTK's"), std::string::npos) << r.out;
  std::filesystem::create_directories(dir / "f");
  for (int k : {1, 2, 10}) {
    SampleStack one(ElementType::UInt16, 8, 6, 1);
    one.dims = 2;
    StackFiles::Write(dir / ("f/p" + std::to_string(k) + ".tif"), one);
  }
  r = RunTool(
      dir,
      "info 'f/p[12].tif' --beam cone --source-to-center 40 --source-to-detector 80 --detector-width 8 "
      "--detector-height 6");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("frames: 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("data: 8 columns x 6 rows x 2 projections"), std::string::npos) << r.out;
  r = RunTool(dir, "info f");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("f/p3.tif is missing"), std::string::npos) << r.err;
}

}  // namespace

// A scan whose projections each have their own geometry: the angles in a
// text file (uneven, two missing), a source offset and a tilt in the geometry
// file.  phantom scans it along each projection's own rays; fdk reconstructs
// it with both filters alike, and better than the same data taken for a
// circle; the RTK data set phantom writes reads back through
// --rtk-geometry, and written again gives the same volume bit for bit; info
// names the irregularities.
TEST(ScannerData, PerProjectionGeometryFromFilesAndRtk) {
  TestFolder dir;
  std::ofstream angles(dir / "angles.txt");
  int count = 0;
  for (int k = 0; k < 120; ++k) {
    if (k == 30 || k == 31) continue;
    angles << 3.0 * k + 0.4 * std::sin(1.7 * k) << "\n";
    ++count;
  }
  angles.close();
  std::ofstream json(dir / "g.json");
  json << "{\"beam\": \"cone\", \"source_to_center\": 4, \"source_to_detector\": 8, \"angles\": "
          "\"angles.txt\", "
          "\"source_offset_x\": [";
  for (int k = 0; k < count; ++k) json << (k ? ", " : "") << "0.1";
  json << "], \"out_of_plane_angle\": [";
  for (int k = 0; k < count; ++k) json << (k ? ", " : "") << "2";
  json << "]}\n";
  json.close();
  const std::string scan = "phantom -q --beam cone --shape shepp-logan-3d --columns 64 --geometry g.json";
  ToolResult r = RunTool(dir, scan + kGrid + " -o p.mha --truth t.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk p.mha --geometry p.json" + kGrid + " -o a.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The run's summary names the orbit's gap, as info does.
  EXPECT_NE(r.out.find("gap: 8.99"), std::string::npos) << r.out;
  r = RunTool(dir, "fdk p.mha --geometry p.json --filter ct -q" + kGrid + " -o c.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(MaxDifference(Read(dir, "a.mha"), Read(dir, "c.mha")), 1e-4);
  // The same data as a circle of as many projections over the full turn.
  r = RunTool(dir, "fdk p.mha --source-to-center 4 --source-to-detector 8 -q" + kGrid + " -o circle.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack truth = Read(dir, "t.mha"), own = Read(dir, "a.mha"), circle = Read(dir, "circle.mha");
  double ownError = 0.0, circleError = 0.0;
  for (std::size_t i = 0; i < truth.Count(); ++i) {
    ownError += std::abs(own.Value(i) - truth.Value(i));
    circleError += std::abs(circle.Value(i) - truth.Value(i));
  }
  EXPECT_LT(ownError, 0.8 * circleError);

  r = RunTool(dir, scan + kGrid + " --write-rtk-geometry scan.xml -o rtk.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadText(dir / "scan.xml").find("<OutOfPlaneAngle>2</OutOfPlaneAngle>"), std::string::npos);
  const std::string grid = " -q --dimension 24 --spacing 0.09";
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry scan.xml" + grid + " --write-rtk-geometry again.xml -o x.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fdk rtk.mha --rtk-geometry again.xml" + grid + " -o y.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SameSamples(Read(dir, "x.mha"), Read(dir, "y.mha")));

  r = RunTool(dir, "info p.mha --beam cone --geometry p.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("every projection its own geometry"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gap: 8.99"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("detector tilt out of the orbit plane (degrees): 2 to 2"), std::string::npos) << r.out;
}

// A fan-beam scan with every projection's own angle, detector offset and
// source offset (three projections missing): both filters agree, and the
// scan at its own geometry is much closer to the truth than taken for a circle.
TEST(ScannerData, FanBeamPerProjectionGeometry) {
  TestFolder dir;
  std::ofstream json(dir / "f.json");
  json << "{\"beam\": \"fan\", \"source_to_center\": 4, \"source_to_detector\": 8, \"angles\": [";
  std::string detector, source;
  int n = 0;
  for (int k = 0; k < 180; ++k) {
    if (k == 7 || k == 8 || k == 100) continue;
    json << (n ? ", " : "") << 2.0 * k + 0.3 * std::sin(2.3 * k);
    detector += (n ? ", " : "") + std::to_string(0.02 * std::cos(1.1 * k));
    source += (n ? ", " : "") + std::to_string(0.04 * std::sin(0.7 * k));
    ++n;
  }
  json << "], \"detector_offset_x\": [" << detector << "], \"source_offset_x\": [" << source << "]}\n";
  json.close();
  const std::string grid = " --size 96,96";
  ToolResult r =
      RunTool(dir, "phantom -q --geometry f.json --columns 192" + grid + " -o p.mha --truth t.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp p.mha --geometry p.json -q" + grid + " -o a.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp p.mha --geometry p.json --filter ct -q" + grid + " -o c.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(MaxDifference(Read(dir, "a.mha"), Read(dir, "c.mha")), 1e-4);
  const std::string text = ReadText(dir / "p.json");
  const std::size_t at = text.find("\"detector_width\": ");
  ASSERT_NE(at, std::string::npos);
  const std::string width = text.substr(at + 18, text.find_first_of(",\n", at + 18) - at - 18);
  r = RunTool(dir, "fbp p.mha --source-to-center 4 --source-to-detector 8 --detector-width " + width + " -q" +
                       grid + " -o circle.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SampleStack truth = Read(dir, "t.mha"), own = Read(dir, "a.mha"), circle = Read(dir, "circle.mha");
  double ownError = 0.0, circleError = 0.0;
  for (std::size_t i = 0; i < truth.Count(); ++i) {
    ownError += std::abs(own.Value(i) - truth.Value(i));
    circleError += std::abs(circle.Value(i) - truth.Value(i));
  }
  EXPECT_LT(ownError, 0.7 * circleError);
}

// A fan-beam detector shifted far off the central ray, given as every
// projection's own detector offset, is the circle with that shift as its
// channel offset: the same default field of view (out to the farther edge,
// where offset-detector weights apply) and the same volume within float
// rounding of the per-projection matrices, with both filters.
TEST(ScannerData, FanBeamPerProjectionDetectorShiftIsTheChannelOffset) {
  TestFolder dir;
  for (const int shift : {13, 27, -19}) {
    const std::string base =
        "\"beam\": \"fan\", \"source_to_center\": 4, \"source_to_detector\": 8, "
        "\"detector_width\": 4.8";
    std::ofstream(dir / "circle.json") << "{" << base << ", \"channel_offset\": " << shift << "}\n";
    std::ofstream orbit(dir / "orbit.json");
    orbit << "{" << base << ", \"angles\": [";
    for (int k = 0; k < 360; ++k) orbit << (k ? ", " : "") << k;
    orbit << "], \"detector_offset_x\": [";
    for (int k = 0; k < 360; ++k) orbit << (k ? ", " : "") << shift * 4.8 / 128;
    orbit << "]}\n";
    orbit.close();
    for (const char* scan : {"circle", "orbit"}) {
      const std::string name = scan;
      ToolResult r =
          RunTool(dir, "phantom -q --geometry " + name + ".json --channels 128 --projections 360 " +
                           "--size 96,96 -o " + name + "-p.mha --truth " + name + "-t.mha");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      for (const char* filter : {"fast", "ct"}) {
        r = RunTool(dir, "fbp " + name + "-p.mha --geometry " + name + ".json --size 96,96 -q --filter " +
                             filter + " -o " + name + "-" + filter + ".mha");
        ASSERT_EQ(r.exitCode, 0) << r.err;
      }
    }
    const SampleStack truth = Read(dir, "circle-t.mha");
    EXPECT_TRUE(SameSamples(truth, Read(dir, "orbit-t.mha"))) << "shift " << shift;
    double peak = 0.0;
    for (std::size_t i = 0; i < truth.Count(); ++i) peak = std::max(peak, std::abs(truth.Value(i)));
    for (const char* filter : {"fast", "ct"}) {
      const std::string f = filter;
      const double difference =
          MaxDifference(Read(dir, "circle-" + f + ".mha"), Read(dir, "orbit-" + f + ".mha"));
      std::cout << "shift " << shift << ", " << f << ": largest difference " << difference / peak
                << " of the peak\n";
      EXPECT_LE(difference, 1e-4 * peak) << "shift " << shift << ", " << f;
    }
  }
}
