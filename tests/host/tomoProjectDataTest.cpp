#include "tomoCTProjectionData.h"
#include "tomoProjectData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
struct FrameCase {
  const char* what;
  tomoProjectData::Layout layout;
  int colNum, rowNum, projectionNum, dataType;
  long long frames;        // expected frame count
  std::size_t frameBytes;  // expected distance between frames
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c) { return os << c.what; }

class tomoProjectDataFrames : public testing::TestWithParam<FrameCase> {};
}  // namespace

TEST_P(tomoProjectDataFrames, FramesLieAtTheirOffsets) {
  const FrameCase& c = GetParam();
  auto* data = new tomoProjectData;
  data->SetFrameLayout(c.layout);
  data->SetDetector(c.colNum, c.rowNum, 1.0, 1.0);
  data->ProjectionNum = c.projectionNum;
  data->SetDataType(c.dataType);
  ASSERT_TRUE(data->AllocateData());
  EXPECT_EQ(data->GetDataSize(), static_cast<std::size_t>(c.frames) * c.frameBytes);
  EXPECT_EQ(data->GetFrameNum(), c.frames);
  auto* base = static_cast<unsigned char*>(data->GetData());
  for (int i = 0; i < c.frames; ++i) {
    EXPECT_EQ(data->GetFrameData(i), base + i * c.frameBytes) << "frame " << i;
  }
  EXPECT_EQ(data->GetFrameData(static_cast<int>(c.frames)), nullptr);
  EXPECT_EQ(data->GetFrameData(-1), nullptr);
  data->Delete();
}

// Fan-beam: DetectorColNum slices of ProjectionNum rows of DetectorRowNum
// channels.  Cone-beam: ProjectionNum projections of DetectorRowNum rows of
// DetectorColNum columns.  Codes 8 and 9 are 4 bytes wide.
INSTANTIATE_TEST_SUITE_P(
    ProjectionLayouts, tomoProjectDataFrames,
    testing::Values(FrameCase{"fan 2 slices of 3 x 5 int16", tomoProjectData::FanBeamSinograms, 2, 5, 3, 4, 2,
                              30},
                    FrameCase{"cone 3 projections of 2 x 4 float", tomoProjectData::ConeBeamProjections, 4, 2,
                              3, 10, 3, 32},
                    FrameCase{"cone code 8", tomoProjectData::ConeBeamProjections, 4, 2, 3, 8, 3, 32},
                    FrameCase{"fan code 9", tomoProjectData::FanBeamSinograms, 1, 7, 2, 9, 1, 56},
                    FrameCase{"cone double", tomoProjectData::ConeBeamProjections, 3, 3, 2, 11, 2, 72},
                    FrameCase{"fan uint8", tomoProjectData::FanBeamSinograms, 3, 2, 2, 3, 3, 4}));

TEST(tomoProjectDataBuffers, BorrowedBufferIsUsedInPlaceAndCopiesAreIndependent) {
  std::vector<std::uint16_t> samples(2 * 3 * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::uint16_t>(i);
  }
  auto* borrowed = new tomoProjectData;
  borrowed->SetDetector(4, 3, 1.0, 1.0);
  borrowed->ProjectionNum = 2;
  borrowed->SetData(samples.data(), 5, samples.size() * sizeof(std::uint16_t));
  EXPECT_EQ(borrowed->GetDataType(), 5);
  EXPECT_EQ(borrowed->GetData(), samples.data());
  EXPECT_EQ(borrowed->GetFrameData(1), samples.data() + 12);

  auto* copied = new tomoProjectData;
  copied->SetDetector(4, 3, 1.0, 1.0);
  copied->ProjectionNum = 2;
  ASSERT_TRUE(copied->CopyData(samples.data(), 5, samples.size() * sizeof(std::uint16_t)));
  EXPECT_NE(copied->GetData(), samples.data());
  samples[13] = 999;
  EXPECT_EQ(static_cast<std::uint16_t*>(copied->GetFrameData(1))[1], 13);
  borrowed->Delete();
  copied->Delete();
  EXPECT_EQ(samples[13], 999) << "the application's buffer outlives the object";
}

TEST(tomoProjectDataBuffers, BufferShorterThanTheFramesGivesNoFrame) {
  std::vector<float> samples(2 * 4 * 3 - 1);
  auto* data = new tomoProjectData;
  data->SetDetector(4, 3, 1.0, 1.0);
  data->ProjectionNum = 2;
  data->SetData(samples.data(), 10, samples.size() * sizeof(float));
  EXPECT_NE(data->GetData(), nullptr);
  EXPECT_EQ(data->GetFrameData(0), nullptr);
  EXPECT_EQ(data->GetFrameData(1), nullptr);
  data->Delete();
}

TEST(tomoCTProjectionDataFrames, FramesOfWidthByHeightSamples) {
  auto* data = new tomoCTProjectionData;
  data->SetFrameSize(4, 3, 2);
  data->SetDataType(9);
  ASSERT_TRUE(data->AllocateData());
  EXPECT_EQ(data->GetDataType(), 9);
  EXPECT_EQ(data->GetDataSize(), 4u * 3u * 2u * 4u);
  auto* base = static_cast<unsigned char*>(data->GetData());
  EXPECT_EQ(data->GetFrameData(0), base);
  EXPECT_EQ(data->GetFrameData(1), base + 48);
  EXPECT_EQ(data->GetFrameData(2), nullptr);
  data->SetFrameSize(4, 3, 3);  // more frames than the buffer holds
  EXPECT_EQ(data->GetFrameData(0), nullptr);
  data->Delete();
}

TEST(tomoCTProjectionDataFrames, NoSamplesMeansNoData) {
  auto* data = new tomoCTProjectionData;
  data->SetFrameSize(4, 3, 2);
  EXPECT_EQ(data->GetData(), nullptr);
  EXPECT_EQ(data->GetFrameData(0), nullptr);
  data->SetFrameSize(0, 3, 2);
  EXPECT_FALSE(data->AllocateData());
  data->Delete();
}
