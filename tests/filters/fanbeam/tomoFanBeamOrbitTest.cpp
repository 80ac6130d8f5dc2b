// Both fan-beam filters on scans whose projections each have their own
// angle, channel offset and source offset, against exact line integrals of
// the Shepp-Logan head along each projection's own rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"
#include "tomoFanBeamTestSupport.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Mask.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace fanbeamtest;

namespace {
class FanBeamOrbitRuns : public ::testing::TestWithParam<FilterKind> {};

std::string KindName(const ::testing::TestParamInfo<FilterKind>& info) { return Name(info.param); }

// 360 projections over the full turn of `channels` over `detectorWidth`, the
// source `sourceToCenter` from the centre and `sourceToDetector` from the
// detector, into `pixels`^2 over [-half, half]^2.
RunSettings Circle(int channels, double sourceToCenter, double sourceToDetector, double detectorWidth,
                   int pixels, double half) {
  RunSettings run;
  tomoPhantom::FanBeamGeometry& g = run.Geometry;
  g.projections = 360;
  g.channels = channels;
  g.sourceToCenter = sourceToCenter;
  g.sourceToDetector = sourceToDetector;
  g.detectorWidth = detectorWidth;
  run.Width = run.Height = pixels;
  run.Fov[0] = run.Fov[2] = -half;
  run.Fov[1] = run.Fov[3] = half;
  return run;
}

// 256 channels over 260 at 200 from the source, the source at 100 from the
// centre, 256^2 pixels over [-50, 50]^2.
RunSettings Full() { return Circle(256, 100.0, 200.0, 260.0, 256, 50.0); }

// Line integrals along the rays from each projection's source to its
// channels' centres (the slice plane is z = 0).
std::vector<float> Sinogram(const tomoPhantom::Phantom2D& phantom, const tomoConeBeamOrbit& orbit) {
  std::vector<float> out;
  for (int p = 0; p < orbit.Projections(); ++p) {
    const tomoProjectionFrame& f = orbit.Frame(p);
    for (int c = 0; c < orbit.Columns(); ++c) {
      const std::array<double, 3> pixel = f.PixelCentre(c, 0);
      out.push_back(
          static_cast<float>(phantom.RayIntegral({f.Source[0], f.Source[1]}, {pixel[0], pixel[1]})));
    }
  }
  return out;
}

double Rmse(const std::vector<float>& a, const std::vector<float>& b, const tomoPhantom::Mask& mask) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (mask[i]) {
      sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
      ++n;
    }
  return n > 0 && a.size() == b.size() ? std::sqrt(sum / static_cast<double>(n)) : INFINITY;
}
}  // namespace

// Angles off by up to 0.4 degrees, five projections missing, every
// projection's channel offset within 1.5 channels and its source offset
// within 1 (1% of R): at their own geometry the error is near the regular
// scan's; taken for the regular circle it is twice as large.  Measured with
// both filters: RMSE 0.0703 regular, 0.0736 at the own geometry (0.0725
// without the source offsets, whose detectors are then tilted against the
// central ray by up to 0.6 degrees and filtered along their own rows, 0.0737
// without the channel offsets), 0.143 taken as regular.
TEST_P(FanBeamOrbitRuns, JitteredScanWithOffsetsAndMissingProjections) {
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(45.0);
  RunSettings regular = Full();
  const Result circle =
      Reconstruct(GetParam(), regular, tomoPhantom::FanBeamProjector(regular.Geometry).Sinogram(head));
  ASSERT_TRUE(circle.Ok);

  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const int missing[5] = {3, 100, 101, 102, 250};
  std::vector<double> angles, channelOffsets, sourceOffsets;
  for (int p = 0; p < 360; ++p) {
    const double angle = p + 0.4 * unit(random), channel = 1.5 * unit(random), source = unit(random);
    if (std::find(std::begin(missing), std::end(missing), p) != std::end(missing)) continue;
    angles.push_back(angle);
    channelOffsets.push_back(channel);
    sourceOffsets.push_back(source);
  }
  RunSettings irregular = Full();
  irregular.Geometry.projections = static_cast<int>(angles.size());
  std::string problem;
  irregular.Orbit =
      tomoConeBeamOrbit::FanBeam(LibraryGeometry(irregular), angles, channelOffsets, sourceOffsets, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  const std::vector<float> sinogram = Sinogram(head, irregular.Orbit);
  const Result own = Reconstruct(GetParam(), irregular, sinogram);
  ASSERT_TRUE(own.Ok) << (own.Reports.empty() ? "" : own.Reports.front());
  RunSettings asCircle = irregular;
  asCircle.Orbit = tomoConeBeamOrbit();
  const Result asIfRegular = Reconstruct(GetParam(), asCircle, sinogram);
  ASSERT_TRUE(asIfRegular.Ok);

  const tomoPhantom::Grid2D grid = GridOf(regular);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 4);
  const tomoPhantom::Mask inside = tomoPhantom::Mask::Circle(grid, 48.0);
  const double regularError = Rmse(circle.Volume, truth, inside);
  const double ownError = Rmse(own.Volume, truth, inside);
  const double asIfRegularError = Rmse(asIfRegular.Volume, truth, inside);
  std::cout << Name(GetParam()) << ": RMSE regular " << regularError << ", own geometry " << ownError
            << ", taken as regular " << asIfRegularError << "\n";
  RecordProperty("RegularRmse", std::to_string(regularError));
  RecordProperty("OwnGeometryRmse", std::to_string(ownError));
  RecordProperty("AsIfRegularRmse", std::to_string(asIfRegularError));
  EXPECT_LE(ownError, 1.08 * regularError);
  EXPECT_GT(asIfRegularError, 1.5 * ownError);
}

namespace {
// 128 channels over 4.8 at 8 from the source, the source at 4 from the
// centre, 360 projections over the full turn, 96^2 pixels over the field of
// view of the centred detector.
RunSettings Small() { return Circle(128, 4.0, 8.0, 4.8, 96, 1.15); }

// A detector shifted by a constant number of channels, or by a varying one
// (channels + swing * sin 2 theta), given per projection.
struct ShiftedDetector {
  const char* Name;
  int Channels;
  double Swing;
};

struct ShiftedDetectorCase {
  ShiftedDetector Shift;
  FilterKind Kind;
  bool OffsetDetectorWeighting;
};

std::string ShiftName(const ::testing::TestParamInfo<ShiftedDetectorCase>& info) {
  return std::string(info.param.Shift.Name) + "_" + Name(info.param.Kind) +
         (info.param.OffsetDetectorWeighting ? "_OffsetWeights" : "_Plain");
}

class FanBeamShiftedDetectorRuns : public ::testing::TestWithParam<ShiftedDetectorCase> {};
}  // namespace

// A detector shifted off the central ray, given as every projection's own
// detector offset, reconstructs as well as the same circle given with the
// shift as its channel offset: the rows reach as far on both sides and, with
// offset-detector weights, carry the weights of each projection's own
// detector edges.  The centred scan bounds the error where offset-detector
// weights cover the phantom.  Measured with both filters (relative RMSE
// inside radius 1.1): centred 0.0929; with offset-detector weights the
// constant shifts 0.0929 to 0.0932 either way, 13 +- 6 channels 0.0923 and
// 19 +- 12 channels 0.0907 (the circles of 13 and 19: 0.0931); without them
// the circle's 0.0929, 0.0929, 0.323, 0.642 for 3, 13, 19, 27 channels either
// way, 13 +- 6 channels 0.136 and 19 +- 12 channels 0.420 (the circles of 19
// and 31: 0.323 and 0.818).  Before the rows were laid out per projection the
// shifts of 13, 19 and 27 channels gave 0.107, 0.385 and 1.12 with or without
// the weights.
TEST_P(FanBeamShiftedDetectorRuns, PerProjectionShiftReconstructsAsTheCircle) {
  const ShiftedDetectorCase c = GetParam();
  const tomoPhantom::Phantom2D head = tomoPhantom::SheppLogan2D(1.0);
  RunSettings centred = Small();
  centred.Options.OffsetDetectorWeighting = c.OffsetDetectorWeighting;
  // A varying shift is held against the circle of its mean shift with
  // offset-detector weights, of its largest without them (each row then
  // keeps the data as far on both sides of its own central ray).
  const int circleShift =
      c.Shift.Channels + (c.OffsetDetectorWeighting ? 0 : static_cast<int>(c.Shift.Swing));
  RunSettings regular = centred;
  regular.Geometry.channelOffset = circleShift;
  regular.ChannelOffset = static_cast<float>(circleShift);
  RunSettings irregular = centred;
  std::vector<double> angles, channelOffsets;
  for (int p = 0; p < 360; ++p) {
    angles.push_back(p);
    channelOffsets.push_back(c.Shift.Channels + c.Shift.Swing * std::sin(2.0 * p * 3.14159265358979 / 180.0));
  }
  std::string problem;
  irregular.Orbit =
      tomoConeBeamOrbit::FanBeam(LibraryGeometry(irregular), angles, channelOffsets, {}, problem);
  ASSERT_TRUE(problem.empty()) << problem;

  const std::vector<float> regularSinogram = tomoPhantom::FanBeamProjector(regular.Geometry).Sinogram(head);
  const std::vector<float> ownSinogram = Sinogram(head, irregular.Orbit);
  if (c.Shift.Swing == 0.0)
    // The same rays either way.
    ASSERT_LE(MaxAbsDifference(regularSinogram, ownSinogram), 1e-4 * MaxAbs(regularSinogram));
  const Result centredScan =
      Reconstruct(c.Kind, centred, tomoPhantom::FanBeamProjector(centred.Geometry).Sinogram(head));
  const Result circle = Reconstruct(c.Kind, regular, regularSinogram);
  const Result own = Reconstruct(c.Kind, irregular, ownSinogram);
  ASSERT_TRUE(centredScan.Ok && circle.Ok);
  ASSERT_TRUE(own.Ok) << (own.Reports.empty() ? "" : own.Reports.front());

  const tomoPhantom::Grid2D grid = GridOf(centred);
  const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(head, grid, 4);
  const tomoPhantom::Mask inside = tomoPhantom::Mask::Circle(grid, 1.1);
  double norm = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < truth.size(); ++i)
    if (inside[i]) {
      norm += static_cast<double>(truth[i]) * truth[i];
      ++count;
    }
  norm = std::sqrt(norm / static_cast<double>(count));
  const double centredError = Rmse(centredScan.Volume, truth, inside) / norm;
  const double circleError = Rmse(circle.Volume, truth, inside) / norm;
  const double ownError = Rmse(own.Volume, truth, inside) / norm;
  std::cout << ShiftName({c, 0}) << ": relative RMSE centred " << centredError << ", channel offset "
            << circleError << ", per-projection offset " << ownError << "\n";
  RecordProperty("CentredRelativeRmse", std::to_string(centredError));
  RecordProperty("ChannelOffsetRelativeRmse", std::to_string(circleError));
  RecordProperty("PerProjectionRelativeRmse", std::to_string(ownError));
  EXPECT_LE(ownError, 1.05 * circleError);
  if (c.OffsetDetectorWeighting) EXPECT_LE(ownError, 1.05 * centredError);
}

INSTANTIATE_TEST_SUITE_P(Shifts, FanBeamShiftedDetectorRuns, ::testing::ValuesIn([] {
                           // Of the 0.0375 pitch: 0.11, 0.49, 0.71, 1.01 and -0.49 of the
                           // 4.8-wide detector, and 0.26 to 0.71.
                           const ShiftedDetector shifts[] = {
                               {"Shift3", 3, 0.0},         {"Shift13", 13, 0.0},
                               {"Shift19", 19, 0.0},       {"Shift27", 27, 0.0},
                               {"ShiftMinus13", -13, 0.0}, {"Varying13By6", 13, 6.0},
                               {"Varying19By12", 19, 12.0}};
                           std::vector<ShiftedDetectorCase> cases;
                           for (const ShiftedDetector& shift : shifts)
                             for (FilterKind kind : {FilterKind::Fast, FilterKind::CT})
                               for (bool weights : {false, true}) cases.push_back({shift, kind, weights});
                           return cases;
                         }()),
                         ShiftName);

// A circle given as an orbit takes the circular path: bit for bit.
TEST_P(FanBeamOrbitRuns, ACircleAsAnOrbitIsTheCircle) {
  RunSettings run = Full();
  run.Geometry.projections = 90;
  run.Width = run.Height = 64;
  const std::vector<float> sinogram =
      tomoPhantom::FanBeamProjector(run.Geometry).Sinogram(tomoPhantom::SheppLogan2D(45.0));
  const Result plain = Reconstruct(GetParam(), run, sinogram);
  run.Orbit = tomoConeBeamOrbit::Circle(tomoConeBeamGeometry());
  const Result circle = Reconstruct(GetParam(), run, sinogram);
  ASSERT_TRUE(plain.Ok && circle.Ok);
  EXPECT_EQ(plain.Volume, circle.Volume);
}

INSTANTIATE_TEST_SUITE_P(Filters, FanBeamOrbitRuns, ::testing::Values(FilterKind::Fast, FilterKind::CT),
                         KindName);
