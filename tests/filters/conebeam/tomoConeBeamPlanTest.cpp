// The display-free pieces of the cone-beam classes: the projective matrix
// against the scan geometry, the split into blocks, the layer ring and the
// progress bound.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamRunChecks.h"
#include "tomoLayerRing.h"
#include "tomoRunProgress.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoVolumeBlocks.h"

namespace {
struct FrustumCase {
  const char* Name;
  double ColumnOffset, RowOffset;
  double X, Y, Z;  // a point in the rotated frame
};

class ConeBeamFrustum : public ::testing::TestWithParam<FrustumCase> {};

// m (column-major) times (x, y, z, 1).
void Apply(const float m[16], double x, double y, double z, double out[4]) {
  for (int row = 0; row < 4; ++row) {
    out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  }
}
}  // namespace

// The matrix must send a point to where the ray from the source through it
// meets the detector: compared with the phantom geometry's detector
// coordinates, which place pixel centres independently of the library.
TEST_P(ConeBeamFrustum, MapsAPointToWhereItsRayMeetsTheDetector) {
  const FrustumCase& c = GetParam();
  tomoPhantom::ConeBeamGeometry g;
  g.columns = 96;
  g.rows = 64;
  g.sourceToCenter = 500.0;
  g.sourceToDetector = 800.0;
  g.detectorWidth = 120.0;
  g.detectorHeight = 80.0;
  g.columnOffset = c.ColumnOffset;
  g.rowOffset = c.RowOffset;

  const float m = static_cast<float>(g.sourceToCenter / g.sourceToDetector);
  const float du = static_cast<float>(g.detectorWidth / g.columns) * m;
  const float dv = static_cast<float>(g.detectorHeight / g.rows) * m;
  float frustum[16];
  float depth = 0.0f;
  tomoConeBeamFrustum(du * static_cast<float>(c.ColumnOffset), dv * static_cast<float>(c.RowOffset),
                      static_cast<float>(g.sourceToCenter), static_cast<float>(g.detectorWidth) * m,
                      static_cast<float>(g.detectorHeight) * m, frustum, depth);
  EXPECT_FLOAT_EQ(depth, 1000.0f);

  // The quads are drawn at minus the slice height.
  double t[4];
  Apply(frustum, c.X, c.Y, -c.Z, t);
  EXPECT_NEAR(t[3], c.X + g.sourceToCenter, 1e-3);
  const double s = t[0] / t[3];
  const double r = t[1] / t[3];

  // The ray from (-R, 0, 0) through (x, y, z) meets the plane x = D - R at
  // y' = D y / (R + x), z' = D z / (R + x).  Pixel n is centred at
  // ColumnPosition(n), so the normalised coordinate is found by solving
  // ColumnPosition(n) = y' for n + 0.5 and dividing by the column count.
  const double scale = g.sourceToDetector / (g.sourceToCenter + c.X);
  const double yDetector = scale * c.Y;
  const double zDetector = scale * c.Z;
  const double pitchU = g.ColumnPosition(0) - g.ColumnPosition(1);
  const double pitchV = g.RowPosition(0) - g.RowPosition(1);
  const double column = 0.5 + (g.ColumnPosition(0) - yDetector) / pitchU;  // n + 0.5
  const double row = 0.5 + (g.RowPosition(0) - zDetector) / pitchV;
  EXPECT_NEAR(s, column / g.columns, 2e-6);
  EXPECT_NEAR(r, row / g.rows, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Points, ConeBeamFrustum,
                         ::testing::Values(FrustumCase{"Centre", 0.0, 0.0, 0.0, 0.0, 0.0},
                                           FrustumCase{"OffAxis", 0.0, 0.0, 20.0, -13.0, 7.0},
                                           FrustumCase{"TowardsSource", 0.0, 0.0, -35.0, 21.0, -17.0},
                                           FrustumCase{"ColumnOffset", 7.5, 0.0, 10.0, 12.0, -5.0},
                                           FrustumCase{"RowOffset", 0.0, -6.25, -8.0, 3.0, 22.0},
                                           FrustumCase{"BothOffsets", -11.0, 4.5, 30.0, -25.0, 15.0}),
                         [](const ::testing::TestParamInfo<FrustumCase>& info) { return info.param.Name; });

namespace {
struct BlockCase {
  int Slices, Requested;
  int Size, Count;
};

class VolumeBlocks : public ::testing::TestWithParam<BlockCase> {};
}  // namespace

TEST_P(VolumeBlocks, EverySliceLiesInExactlyOneBlock) {
  const BlockCase& c = GetParam();
  const tomoVolumeBlocks plan = tomoVolumeBlocks::Plan(c.Slices, c.Requested);
  EXPECT_EQ(plan.Size, c.Size);
  EXPECT_EQ(plan.Count, c.Count);
  EXPECT_LE(plan.Count, c.Requested);
  std::vector<int> owner(c.Slices, 0);
  for (int b = 0; b < plan.Count; ++b) {
    EXPECT_GE(plan.SlicesIn(b), 1) << "block " << b;
    for (int i = 0; i < plan.SlicesIn(b); ++i) {
      ++owner.at(plan.FirstSlice(b) + i);
    }
  }
  for (int k = 0; k < c.Slices; ++k) {
    EXPECT_EQ(owner[k], 1) << "slice " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, VolumeBlocks,
                         ::testing::Values(BlockCase{12, 1, 12, 1}, BlockCase{12, 4, 3, 4},
                                           BlockCase{10, 3, 4, 3}, BlockCase{10, 4, 3, 4},
                                           BlockCase{10, 6, 2, 5}, BlockCase{7, 7, 1, 7},
                                           BlockCase{5, 9, 1, 5}, BlockCase{1, 3, 1, 1}));

TEST(VolumeBlocks, NoBlockForABlockCountBelowOneOrNoSlices) {
  for (const BlockCase c : {BlockCase{10, 0, 0, 0}, BlockCase{10, -2, 0, 0}, BlockCase{0, 1, 0, 0}}) {
    const tomoVolumeBlocks plan = tomoVolumeBlocks::Plan(c.Slices, c.Requested);
    EXPECT_EQ(plan.Count, 0);
    EXPECT_EQ(plan.Size, 0);
  }
}

// Block of three slices, two passes from offset 0: the first reads layers
// 0, 1, 2 and writes 3, 0, 1; the second reads 3, 0, 1 and writes 2, 3, 0.
TEST(LayerRing, FollowsTheTwoPassExample) {
  tomoLayerRing ring{4, 0};
  const std::vector<std::vector<int>> reads{{0, 1, 2}, {3, 0, 1}};
  const std::vector<std::vector<int>> writes{{3, 0, 1}, {2, 3, 0}};
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ring.ReadLayer(i), reads[pass][i]) << "pass " << pass << " slice " << i;
      EXPECT_EQ(ring.WriteLayer(i), writes[pass][i]) << "pass " << pass << " slice " << i;
    }
    ring.Advance();
  }
  EXPECT_EQ(ring.Offset, 2);
}

// In every pass of any block size no quad reads the layer it writes, no two
// slices write the same layer, and each slice is found next pass where it was written.
TEST(LayerRing, NeverReadsTheLayerItWritesAndKeepsEverySum) {
  for (int size = 1; size <= 9; ++size) {
    tomoLayerRing ring{size + 1, 0};
    for (int pass = 0; pass < 2 * (size + 1); ++pass) {
      std::set<int> written;
      std::vector<int> next(size);
      for (int i = 0; i < size; ++i) {
        EXPECT_NE(ring.ReadLayer(i), ring.WriteLayer(i));
        // A layer written earlier in this pass is never read later in it.
        EXPECT_EQ(written.count(ring.ReadLayer(i)), 0u);
        EXPECT_TRUE(written.insert(ring.WriteLayer(i)).second);
        next[i] = ring.WriteLayer(i);
      }
      ring.Advance();
      for (int i = 0; i < size; ++i) {
        EXPECT_EQ(ring.ReadLayer(i), next[i]);
      }
    }
  }
}

namespace {
struct ProgressCase {
  unsigned Range;
  int Blocks, Groups;
};
class ConeBeamProgress : public ::testing::TestWithParam<ProgressCase> {};
}  // namespace

// Stepping once per group never passes the range, never goes back, and ends on it.
TEST_P(ConeBeamProgress, StaysWithinTheRangeAndEndsOnIt) {
  const ProgressCase& c = GetParam();
  tomoRunProgress progress(c.Range, static_cast<long long>(c.Blocks) * c.Groups);
  int last = 0;
  for (int step = 0; step < c.Blocks * c.Groups; ++step) {
    const int value = progress.Step();
    EXPECT_GE(value, last);
    EXPECT_LE(value, static_cast<int>(c.Range));
    last = value;
  }
  EXPECT_EQ(last, static_cast<int>(c.Range));
}

// 360 projections give 45 groups; 361 give 46, the last partial.
INSTANTIATE_TEST_SUITE_P(Runs, ConeBeamProgress,
                         ::testing::Values(ProgressCase{100, 1, 45}, ProgressCase{100, 4, 46},
                                           ProgressCase{7, 3, 1}, ProgressCase{1000, 5, 13}));
