#include "tomoProjectData.h"

long long tomoProjectData::GetFrameNum() const {
  const long long frames = FrameLayout == FanBeamSinograms ? DetectorColNum : ProjectionNum;
  return GetFrameSampleCount() > 0 ? frames : 0;
}

std::size_t tomoProjectData::GetFrameSampleCount() const {
  std::size_t count = 0;
  const bool valid = FrameLayout == FanBeamSinograms
                         ? tomoSampleBuffer::CountBytes(1, {ProjectionNum, DetectorRowNum}, count)
                         : tomoSampleBuffer::CountBytes(1, {DetectorRowNum, DetectorColNum}, count);
  const long long frames = FrameLayout == FanBeamSinograms ? DetectorColNum : ProjectionNum;
  return valid && frames >= 1 ? count : 0;
}

std::size_t tomoProjectData::GetRequiredDataSize() const {
  std::size_t bytes = 0;
  const long long frames = FrameLayout == FanBeamSinograms ? DetectorColNum : ProjectionNum;
  const long long samples = static_cast<long long>(GetFrameSampleCount());
  if (!tomoSampleBuffer::CountBytes(tomoDataType::ElementSize(DataType), {frames, samples}, bytes)) {
    return 0;
  }
  return bytes;
}

void* tomoProjectData::GetFrameData(int i) {
  const std::size_t required = GetRequiredDataSize();
  if (Samples.Data() == nullptr || required == 0 || Samples.Size() < required || i < 0 ||
      i >= GetFrameNum()) {
    return nullptr;
  }
  const std::size_t frameBytes = GetFrameSampleCount() * tomoDataType::ElementSize(DataType);
  return static_cast<unsigned char*>(Samples.Data()) + static_cast<std::size_t>(i) * frameBytes;
}

void tomoProjectData::SetData(void* data, int dataType, std::size_t byteCount) {
  DataType = dataType;
  Samples.Borrow(data, byteCount);
}

bool tomoProjectData::CopyData(const void* data, int dataType, std::size_t byteCount) {
  DataType = dataType;
  return Samples.CopyFrom(data, byteCount);
}

bool tomoProjectData::AllocateData() {
  const std::size_t required = GetRequiredDataSize();
  if (required == 0) {
    Samples.Release();
    return false;
  }
  return Samples.Allocate(required);
}

void tomoProjectData::SetAngles(double startAngle, double endAngle) {
  StartAngle = startAngle;
  EndAngle = endAngle;
}

void tomoProjectData::SetDetector(int colNum, int rowNum, double width, double height) {
  DetectorColNum = colNum;
  DetectorRowNum = rowNum;
  DetectorWidth = width;
  DetectorHeight = height;
}

void tomoProjectData::SetDistances(double sourceToCenter, double sourceToDetector) {
  SourceToCenter = sourceToCenter;
  SourceToDetector = sourceToDetector;
}

void tomoProjectData::SetFov(const double fov[6]) {
  for (int k = 0; k < 6; ++k) {
    Fov[k] = fov[k];
  }
}
