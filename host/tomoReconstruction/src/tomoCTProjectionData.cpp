#include "tomoCTProjectionData.h"

void tomoCTProjectionData::SetFrameSize(int frameWidth, int frameHeight, int frameNum) {
  FrameWidth = frameWidth;
  FrameHeight = frameHeight;
  FrameNum = frameNum;
}

std::size_t tomoCTProjectionData::GetRequiredDataSize() const {
  std::size_t bytes = 0;
  if (!tomoSampleBuffer::CountBytes(tomoDataType::ElementSize(DataType), {FrameWidth, FrameHeight, FrameNum},
                                    bytes)) {
    return 0;
  }
  return bytes;
}

void* tomoCTProjectionData::GetFrameData(int i) {
  const std::size_t required = GetRequiredDataSize();
  if (Samples.Data() == nullptr || required == 0 || Samples.Size() < required || i < 0 || i >= FrameNum) {
    return nullptr;
  }
  const std::size_t frameBytes = required / static_cast<std::size_t>(FrameNum);
  return static_cast<unsigned char*>(Samples.Data()) + static_cast<std::size_t>(i) * frameBytes;
}

void tomoCTProjectionData::SetData(void* data, int dataType, std::size_t byteCount) {
  DataType = dataType;
  Samples.Borrow(data, byteCount);
}

bool tomoCTProjectionData::CopyData(const void* data, int dataType, std::size_t byteCount) {
  DataType = dataType;
  return Samples.CopyFrom(data, byteCount);
}

bool tomoCTProjectionData::AllocateData() {
  const std::size_t required = GetRequiredDataSize();
  if (required == 0) {
    Samples.Release();
    return false;
  }
  return Samples.Allocate(required);
}
