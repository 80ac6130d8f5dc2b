// The fan-beam backprojector on its own, on the real OpenGL driver, against a
// double-precision CPU evaluation of what one pass adds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomoFanBeamTestSupport.h"

using namespace fanbeamtest;

namespace {
const int Channels = 48;
const int Width = 40;
const int Height = 32;
const int Slices = 2;
const double R = 100.0;
const double D = 180.0;
const double DetectorWidth = 150.0;
const double StartAngle = 20.0;
const double EndAngle = 380.0;
const int AngleNum = 70;  // Dtheta = 360 / 70 degrees

// Owns a configured backprojector whose textures exist.
class BackProjector {
 public:
  BackProjector(int interpolationType, double* fov) {
    Object = new tomo2DBackProjectionUsingGPU();
    Object->SetParameter(Channels, AngleNum, Slices, StartAngle, EndAngle, R, D, DetectorWidth, fov,
                         interpolationType, Width, Height);
    Created = Object->CreateTexture();
  }
  ~BackProjector() { Object->Delete(); }
  tomo2DBackProjectionUsingGPU* operator->() { return Object; }
  bool Created = false;

 private:
  tomo2DBackProjectionUsingGPU* Object;
};

// Seven rows of a smooth signal with a sharp step, so nearest and linear
// sampling differ everywhere the step is crossed; rows listed in `zero` are 0.
std::vector<float> GroupRows(const std::vector<int>& zero = {}) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> rows(7 * Channels);
  for (int r = 0; r < 7; ++r)
    for (int i = 0; i < Channels; ++i)
      rows[r * Channels + i] = std::sin(0.3f * i + r) + (i > Channels / 2 ? 2.0f : 0.0f) + noise(random);
  for (int r : zero)
    for (int i = 0; i < Channels; ++i) rows[r * Channels + i] = 0.0f;
  return rows;
}

// The CPU evaluation of one pass at `angle`, over the rows not in `skip`.
std::vector<float> Reference(const std::vector<float>& rows, float angle, const double fov[4], bool linear,
                             const std::vector<int>& skip = {}) {
  const double dtheta = static_cast<float>(EndAngle - StartAngle) / static_cast<float>(AngleNum);
  std::vector<std::vector<double>> used;
  std::vector<double> angles;
  for (int r = 0; r < 7; ++r) {
    bool skipped = false;
    for (int s : skip) skipped = skipped || s == r;
    if (skipped) continue;
    used.emplace_back(rows.begin() + r * Channels, rows.begin() + (r + 1) * Channels);
    angles.push_back(angle + r * dtheta);
  }
  const std::vector<double> image =
      BackprojectOnCpu(used, angles, R, D, DetectorWidth, fov, Width, Height, linear);
  return std::vector<float>(image.begin(), image.end());
}

double MeanAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(static_cast<double>(a[i]) - b[i]);
  return sum / static_cast<double>(a.size());
}

struct SamplingCase {
  int InterpolationType;
  bool Linear;
};

class Sampling : public ::testing::TestWithParam<SamplingCase> {};
}  // namespace

// 0 samples the nearest texel, any other value interpolates linearly.  The
// field of view reaches past the fan, so pixels whose ray misses the detector
// read the clamped edge as the CPU model says.
TEST_P(Sampling, OnePassMatchesTheCpuFormula) {
  double fov[4] = {-70.0, 60.0, -45.0, 55.0};
  BackProjector bp(GetParam().InterpolationType, fov);
  ASSERT_TRUE(bp.Created);
  std::vector<float> rows = GroupRows();
  bp->InputProjectionData(rows.data());
  bp->Rotate(33.0f);
  bp->Draw(1);
  std::vector<float> image(Width * Height);
  bp->ReadResult(1, image.data());

  const std::vector<float> same = Reference(rows, 33.0f, fov, GetParam().Linear);
  const std::vector<float> other = Reference(rows, 33.0f, fov, !GetParam().Linear);
  const double scale = MaxAbs(same);
  // A pixel whose coordinate falls on a texel boundary may round to either
  // neighbour under nearest sampling, hence a mean rather than a maximum.
  EXPECT_LT(MeanAbsDifference(image, same), 1e-4 * scale);
  EXPECT_GT(MeanAbsDifference(image, other), 1e-2 * scale);
  if (GetParam().Linear) {
    EXPECT_LT(MaxAbsDifference(image, same), 1e-3 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(FanBeam, Sampling,
                         ::testing::Values(SamplingCase{0, false}, SamplingCase{1, true},
                                           SamplingCase{2, true}, SamplingCase{-3, true}),
                         [](const ::testing::TestParamInfo<SamplingCase>& info) {
                           return "Type" + std::to_string(info.index);
                         });

// Accumulators add up pass after pass, keep slices apart, and are reset by
// reading them back.
TEST(FanBeamBackProjector, AccumulatesAndReadingResets) {
  double fov[4] = {-40.0, 40.0, -30.0, 34.0};
  BackProjector bp(2, fov);
  ASSERT_TRUE(bp.Created);
  std::vector<float> rows = GroupRows();
  bp->InputProjectionData(rows.data());
  bp->Rotate(-15.0f);
  bp->Draw(0);
  bp->Draw(0);  // the same group twice
  std::vector<float> first(Width * Height), second(Width * Height), other(Width * Height);
  bp->ReadResult(1, other.data());
  bp->ReadResult(0, first.data());
  bp->ReadResult(0, second.data());

  std::vector<float> twice = Reference(rows, -15.0f, fov, true);
  for (float& v : twice) v *= 2.0f;
  EXPECT_LT(MaxAbsDifference(first, twice), 1e-3 * MaxAbs(twice));
  EXPECT_EQ(second, std::vector<float>(Width * Height, 0.0f));
  EXPECT_EQ(other, std::vector<float>(Width * Height, 0.0f));
}

// Zero rows add nothing: the pass equals the formula over the other rows only.
TEST(FanBeamBackProjector, ZeroRowsAddNothing) {
  double fov[4] = {-40.0, 40.0, -30.0, 34.0};
  BackProjector bp(1, fov);
  ASSERT_TRUE(bp.Created);
  const std::vector<int> zero{1, 4, 6};
  std::vector<float> rows = GroupRows(zero);
  bp->InputProjectionData(rows.data());
  bp->Rotate(100.0f);
  bp->Draw(0);
  std::vector<float> image(Width * Height);
  bp->ReadResult(0, image.data());
  const std::vector<float> expected = Reference(GroupRows(), 100.0f, fov, true, zero);
  EXPECT_LT(MaxAbsDifference(image, expected), 1e-3 * MaxAbs(expected));
}

// Sizes that would give empty textures are refused before any GPU object.
TEST(FanBeamBackProjector, RefusesAnEmptyGrid) {
  ReportLog log;
  double fov[4] = {-1.0, 1.0, -1.0, 1.0};
  tomo2DBackProjectionUsingGPU* bp = new tomo2DBackProjectionUsingGPU();
  bp->SetParameter(Channels, AngleNum, Slices, StartAngle, EndAngle, R, D, DetectorWidth, fov, 2, 0, Height);
  EXPECT_FALSE(bp->CreateTexture());
  bp->Delete();
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_NE(log.Texts[0].find("tomo2DBackProjectionUsingGPU: the slice size 0 x"), std::string::npos);
}

TEST(FanBeamBackProjector, IdentityWithinTheObjectModel) {
  tomo2DBackProjectionUsingGPU* bp = new tomo2DBackProjectionUsingGPU();
  EXPECT_EQ(tomoBackProjectionUsingGPU::SafeDownCast(bp), bp);
  EXPECT_EQ(tomo2DBackProjectionUsingGPU::IsTypeOf("tomoBackProjectionUsingGPU"), 1);
  EXPECT_EQ(tomo2DBackProjectionUsingGPU::IsTypeOf("tomoBackProjection"), 1);
  EXPECT_EQ(tomoBackProjectionUsingGPU::IsTypeOf("tomoBackProjectionUsingGP"), 0);
  bp->Delete();
}
