// Iterative reconstruction of the 3-D head from sparse, short and noisy
// scans, against the rasterised truth and against FDK on the same data.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoIterativeReconstruction.h"
#include "tomoIterativeTestSupport.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace iterative;

namespace {
constexpr int N = 128;
constexpr double Half = 44.0;

struct Deleter {
  void operator()(tomoObject* o) const { o->Delete(); }
};

conebeam::Scan FdkScan(int projections, double range) {
  conebeam::Scan scan;
  scan.Columns = scan.Rows = N;
  scan.Projections = projections;
  scan.EndAngle = range;
  scan.DetectorWidth = scan.DetectorHeight = 180.0;
  for (int k = 0; k < 6; ++k) scan.Fov[k] = k % 2 ? Half : -Half;
  scan.Width = scan.Height = scan.Slices = N;
  return scan;
}

ConeScan IterativeScan(int projections, double range) {
  ConeScan scan;
  scan.Columns = scan.Rows = N;
  scan.Projections = projections;
  scan.EndAngle = range;
  return scan;
}

struct Result {
  std::vector<float> Volume;
  std::vector<double> Residuals;
};

Result Iterate(const ConeScan& scan, const std::vector<float>& data, tomoIterativeSettings settings) {
  std::unique_ptr<tomo3DForwardProjectionUsingGPU, Deleter> fp(new tomo3DForwardProjectionUsingGPU);
  fp->SetGeometry(scan.Library(), CubeGrid(N, Half));
  Result result;
  EXPECT_TRUE(fp->CreateTexture());
  tomoIterativeReconstruction run(settings);
  EXPECT_EQ(run.Check(), "");
  run.Run(*fp, data.data(), result.Volume);
  result.Residuals = run.Residuals();
  return result;
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= a.size();
  mb /= b.size();
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

bool FallsEveryIteration(const std::vector<double>& residuals) {
  for (std::size_t i = 1; i < residuals.size(); ++i)
    if (!(residuals[i] < residuals[i - 1])) return false;
  return !residuals.empty();
}

class IterativeReconstruction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Head = tomoPhantom::SheppLogan3D(40.0);
    Truth = tomoPhantom::Rasterizer::Rasterize(Head, PhantomGrid(CubeGrid(N, Half)), 2);
  }
  static tomoPhantom::Phantom3D Head;
  static std::vector<float> Truth;
};
tomoPhantom::Phantom3D IterativeReconstruction::Head;
std::vector<float> IterativeReconstruction::Truth;
}  // namespace

// 60 projections over a full turn: SIRT and CGLS end below FDK's error, TV
// lower still; SIRT's and CGLS's residuals fall at every iteration.
TEST_F(IterativeReconstruction, SparseViewsBeatFdk) {
  const conebeam::Scan fdkScan = FdkScan(60, 360.0);
  const std::vector<float> data = fdkScan.Project(Head);
  const conebeam::RunResult fdk = conebeam::Run(conebeam::FilterKind::CT, fdkScan, data);
  ASSERT_TRUE(fdk.Succeeded);
  const double fdkError = Rmse(fdk.Volume, Truth);

  const ConeScan scan = IterativeScan(60, 360.0);
  tomoIterativeSettings sirt;
  sirt.Method = tomoIterativeMethod::Sirt;
  sirt.Iterations = 30;
  // At relaxation 1 SIRT ends at 0.120 after 30 iterations, above FDK's
  // 0.103 (measured): it converges slowly, so the test steps nearly twice as far.
  sirt.Relaxation = 1.9;
  const Result s = Iterate(scan, data, sirt);
  // CGLS with its default, the ray-driven (matched) transpose: measured 0.1026
  // after 12 iterations (residual 407), against 0.0935 (residual 461) with the
  // voxel-driven one, whose bilinear reading of the projections smooths the
  // updates; the matched pair fits the data faster and its error against the
  // truth is the higher for it at 128^3 (at 64^3 it is the lower, see the
  // command test).
  tomoIterativeSettings cgls;
  cgls.Method = tomoIterativeMethod::Cgls;
  cgls.Iterations = 12;
  const Result c = Iterate(scan, data, cgls);
  tomoIterativeSettings tv;
  tv.Method = tomoIterativeMethod::Tv;
  tv.Iterations = 20;
  tv.Subsets = 10;
  tv.NonNegative = true;
  const Result t = Iterate(scan, data, tv);
  const double sirtError = Rmse(s.Volume, Truth), cglsError = Rmse(c.Volume, Truth),
               tvError = Rmse(t.Volume, Truth);
  std::printf(
      "60 views, RMSE against the truth: FDK %.4f, SIRT %.4f, CGLS %.4f, TV %.4f (TV %.0f %% "
      "below FDK)\n",
      fdkError, sirtError, cglsError, tvError, 100.0 * (1.0 - tvError / fdkError));
  EXPECT_LT(sirtError, fdkError);
  EXPECT_LT(cglsError, fdkError);
  EXPECT_LT(tvError, std::min(sirtError, cglsError));
  EXPECT_LT(tvError, 0.7 * fdkError);
  EXPECT_TRUE(FallsEveryIteration(s.Residuals));
  EXPECT_TRUE(FallsEveryIteration(c.Residuals));
  ASSERT_EQ(s.Residuals.size(), 30u);
}

// A 120 degree short scan: TV still gives a head that correlates with the
// truth, where FDK (even with short-scan weights, asked to reconstruct the
// range) does much worse.
TEST_F(IterativeReconstruction, ShortScanWithTvGivesARecognisableHead) {
  const conebeam::Scan fdkScan = FdkScan(40, 120.0);
  const std::vector<float> data = fdkScan.Project(Head);
  conebeam::RunOptions options;
  options.Weighting.ShortScanWeighting = true;
  options.Weighting.ReconstructShortRange = true;
  const conebeam::RunResult fdk = conebeam::Run(conebeam::FilterKind::CT, fdkScan, data, options);
  ASSERT_TRUE(fdk.Succeeded);
  tomoIterativeSettings tv;
  tv.Method = tomoIterativeMethod::Tv;
  tv.Iterations = 20;
  tv.Subsets = 8;
  tv.NonNegative = true;
  const Result t = Iterate(IterativeScan(40, 120.0), data, tv);
  const double fdkCorrelation = Correlation(fdk.Volume, Truth);
  const double tvCorrelation = Correlation(t.Volume, Truth);
  std::printf("120 degrees: correlation with the truth FDK %.3f, TV %.3f\n", fdkCorrelation, tvCorrelation);
  EXPECT_GT(tvCorrelation, 0.8);
  EXPECT_GT(tvCorrelation, fdkCorrelation);
}

// Poisson noise at an empty level of 10^4: TV's error below FDK's with
// every ramp window.
TEST_F(IterativeReconstruction, NoisyScanTvBeatsFdkWithEveryWindow) {
  // Attenuation per unit length scaled so that the thickest ray keeps about
  // e^-2.5 of the beam.
  const double mu = 0.03;
  const conebeam::Scan fdkScan = FdkScan(120, 360.0);
  std::vector<float> data = fdkScan.Project(Head);
  std::mt19937 random(11);
  const double empty = 1e4;
  for (float& v : data) {
    std::poisson_distribution<int> counts(empty * std::exp(-mu * v));
    v = static_cast<float>(-std::log(std::max(counts(random), 1) / empty) / mu);
  }
  tomoIterativeSettings tv;
  tv.Method = tomoIterativeMethod::Tv;
  tv.Iterations = 20;
  tv.Subsets = 10;
  tv.NonNegative = true;
  const double tvError = Rmse(Iterate(IterativeScan(120, 360.0), data, tv).Volume, Truth);
  const tomoRampWindow windows[] = {tomoRampWindow::RamLak, tomoRampWindow::SheppLogan,
                                    tomoRampWindow::Cosine, tomoRampWindow::Hamming, tomoRampWindow::Hann};
  for (tomoRampWindow window : windows) {
    conebeam::RunOptions options;
    options.Weighting.RampWindow = window;
    const conebeam::RunResult fdk = conebeam::Run(conebeam::FilterKind::CT, fdkScan, data, options);
    ASSERT_TRUE(fdk.Succeeded);
    const double fdkError = Rmse(fdk.Volume, Truth);
    std::printf("noisy scan, %s window: RMSE FDK %.4f, TV %.4f\n", tomoRampWindowName(window), fdkError,
                tvError);
    EXPECT_LT(tvError, fdkError) << tomoRampWindowName(window);
  }
}
