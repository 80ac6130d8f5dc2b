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

// 256 channels over 260 at 200 from the source, the source at 100 from the
// centre, 360 projections over the full turn, 256^2 pixels over [-50, 50]^2.
RunSettings Full() {
  RunSettings run;
  tomoPhantom::FanBeamGeometry& g = run.Geometry;
  g.projections = 360;
  g.channels = 256;
  g.sourceToCenter = 100.0;
  g.sourceToDetector = 200.0;
  g.detectorWidth = 260.0;
  run.Width = run.Height = 256;
  run.Fov[0] = run.Fov[2] = -50.0;
  run.Fov[1] = run.Fov[3] = 50.0;
  return run;
}

tomoFanBeamGeometry LibraryGeometry(const RunSettings& run) {
  tomoFanBeamGeometry g;
  g.Channels = run.Geometry.channels;
  g.Projections = run.Geometry.projections;
  g.SourceToCenter = static_cast<float>(run.Geometry.sourceToCenter);
  g.SourceToDetector = static_cast<float>(run.Geometry.sourceToDetector);
  g.DetectorWidth = static_cast<float>(run.Geometry.detectorWidth);
  g.StartAngle = run.Geometry.startAngleDeg;
  g.EndAngle = run.Geometry.endAngleDeg;
  return g;
}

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
