#include "tomoVolume.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {
struct VolumeShape {
  const char* what;
  int width, height, sliceNum, channelNum, dataType;
};

std::ostream& operator<<(std::ostream& os, const VolumeShape& shape) { return os << shape.what; }

tomoVolume* MakeVolume(const VolumeShape& shape) {
  auto* volume = new tomoVolume;
  volume->SetDimensions(shape.width, shape.height, shape.sliceNum);
  volume->ChannelNum = shape.channelNum;
  volume->_computeIncrements();
  volume->SetDataType(shape.dataType);
  return volume;
}

class tomoVolumeRefusedShape : public testing::TestWithParam<VolumeShape> {};
}  // namespace

TEST_P(tomoVolumeRefusedShape, AllocateDataFailsAndLeavesNoBuffer) {
  tomoVolume* volume = MakeVolume(GetParam());
  EXPECT_FALSE(volume->AllocateData());
  EXPECT_EQ(volume->GetData(), nullptr);
  EXPECT_EQ(volume->GetSliceData(0), nullptr);
  volume->Delete();
}

// The first two wrap around to exactly 0 bytes modulo 2^64 (2^63 and 2^64
// floats), which a product without overflow checks would happily allocate.
INSTANTIATE_TEST_SUITE_P(
    VolumeShapes, tomoVolumeRefusedShape,
    testing::Values(VolumeShape{"2^63 floats wrap to 0 bytes", 1 << 21, 1 << 21, 1 << 21, 1, 10},
                    VolumeShape{"2^64 values wrap to 0", 1 << 20, 1 << 20, 1 << 22, 4, 10},
                    VolumeShape{"int max cubed", INT_MAX, INT_MAX, INT_MAX, 1, 3},
                    VolumeShape{"2^62 doubles overflow by element size", 1 << 30, 1 << 30, 4, 1, 11},
                    VolumeShape{"2^62 bytes fit size_t but no memory", 1 << 30, 1 << 30, 4, 1, 3},
                    VolumeShape{"zero width", 0, 4, 4, 1, 10},
                    VolumeShape{"negative height", 4, -1, 4, 1, 10},
                    VolumeShape{"zero slices", 4, 4, 0, 1, 10}, VolumeShape{"zero channels", 4, 4, 4, 0, 10},
                    VolumeShape{"type code 12", 4, 4, 4, 1, 12}, VolumeShape{"type code 1", 4, 4, 4, 1, 1}));

TEST(tomoVolumeSlices, SlicesFollowOneAnotherInTheBuffer) {
  // 5 x 3 pixels of 2 channels: a slice is 30 floats, a row 10.
  tomoVolume* volume = MakeVolume({"", 5, 3, 4, 2, 10});
  EXPECT_EQ(volume->IncrementX, 2u);
  EXPECT_EQ(volume->IncrementY, 10u);
  EXPECT_EQ(volume->IncrementZ, 30u);
  ASSERT_TRUE(volume->AllocateData());
  EXPECT_EQ(volume->GetDataSize(), 4u * 30u * sizeof(float));
  auto* base = static_cast<float*>(volume->GetData());
  ASSERT_NE(base, nullptr);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(volume->GetSliceData(k), base + 30 * k) << "slice " << k;
  }
  EXPECT_EQ(volume->GetSliceData(4), nullptr);
  EXPECT_EQ(volume->GetSliceData(-1), nullptr);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(base[i], 0.0f) << "a new volume is zeroed";
  }
  volume->Delete();
}

TEST(tomoVolumeSlices, OnlyFloatVolumesHaveSlices) {
  tomoVolume* volume = MakeVolume({"", 4, 4, 2, 1, 5});
  ASSERT_TRUE(volume->AllocateData());
  EXPECT_NE(volume->GetData(), nullptr);
  EXPECT_EQ(volume->GetDataSize(), 4u * 4u * 2u * sizeof(std::uint16_t));
  EXPECT_EQ(volume->GetSliceData(0), nullptr);
  volume->Delete();
}

TEST(tomoVolumeSlices, GrowingTheShapeAfterAllocationHandsOutNoSliceBeyondTheBuffer) {
  tomoVolume* volume = MakeVolume({"", 4, 4, 2, 1, 10});
  ASSERT_TRUE(volume->AllocateData());
  volume->Width = 8;  // slice 0 now needs 32 floats of the 32 there are, slice 1 does not fit
  EXPECT_NE(volume->GetSliceData(0), nullptr);
  EXPECT_EQ(volume->GetSliceData(1), nullptr);
  volume->Delete();
}

TEST(tomoVolumeSlices, ImportedBufferIsUsedInPlace) {
  std::vector<float> pixels(3 * 2 * 2, 0.0f);
  tomoVolume* volume = MakeVolume({"", 3, 2, 2, 1, 10});
  volume->SetImportedData(pixels.data(), pixels.size() * sizeof(float));
  EXPECT_EQ(volume->GetData(), pixels.data());
  ASSERT_EQ(volume->GetSliceData(1), pixels.data() + 6);
  volume->GetSliceData(1)[2] = 7.5f;
  EXPECT_EQ(pixels[8], 7.5f);
  volume->Delete();
  EXPECT_EQ(pixels[8], 7.5f) << "the application's buffer outlives the volume";
}

// A lent buffer of the right size receives the volume AllocateData makes, and
// is zeroed as a new one would be; one of another size is left alone and the
// volume gets memory of its own.
TEST(tomoVolumeSlices, AllocateDataFillsALentBufferOfExactlyItsSize) {
  std::vector<float> pixels(3 * 2 * 2, 5.0f);
  tomoVolume* volume = MakeVolume({"", 3, 2, 2, 1, 10});
  volume->SetImportedData(pixels.data(), pixels.size() * sizeof(float));
  ASSERT_TRUE(volume->AllocateData());
  EXPECT_EQ(volume->GetData(), pixels.data());
  for (float v : pixels) EXPECT_EQ(v, 0.0f);
  volume->Delete();

  std::vector<float> small(5, 5.0f);
  volume = MakeVolume({"", 3, 2, 2, 1, 10});
  volume->SetImportedData(small.data(), small.size() * sizeof(float));
  ASSERT_TRUE(volume->AllocateData());
  EXPECT_NE(volume->GetData(), small.data());
  EXPECT_EQ(volume->GetDataSize(), 12 * sizeof(float));
  EXPECT_EQ(small[0], 5.0f);
  volume->Delete();
}
