#include "tomoVolume.h"

#include <cstring>

void tomoVolume::SetDimensions(int width, int height, int sliceNum) {
  Width = width;
  Height = height;
  SliceNum = sliceNum;
}

void tomoVolume::SetSpacing(float x, float y, float z) {
  SpacingX = x;
  SpacingY = y;
  SpacingZ = z;
}

void tomoVolume::_computeIncrements() {
  std::size_t row = 0;
  std::size_t slice = 0;
  // Counted in values, so the element size is 1.
  if (tomoSampleBuffer::CountBytes(1, {ChannelNum, Width}, row) &&
      tomoSampleBuffer::CountBytes(1, {ChannelNum, Width, Height}, slice)) {
    IncrementX = static_cast<std::size_t>(ChannelNum);
    IncrementY = row;
    IncrementZ = slice;
  } else {
    IncrementX = IncrementY = IncrementZ = 0;
  }
}

bool tomoVolume::AllocateData() {
  std::size_t byteCount = 0;
  if (!tomoSampleBuffer::CountBytes(tomoDataType::ElementSize(DataType),
                                    {Width, Height, SliceNum, ChannelNum}, byteCount)) {
    Buffer.Release();
    return false;
  }
  // A buffer the application lent of exactly this size receives the volume
  // in place, zeroed as a new one would be.
  if (!Buffer.OwnsMemory() && Buffer.Data() != nullptr && Buffer.Size() == byteCount) {
    std::memset(Buffer.Data(), 0, byteCount);
    return true;
  }
  return Buffer.Allocate(byteCount);
}

float* tomoVolume::GetSliceData(int k) {
  if (DataType != tomoDataType::Float32 || Buffer.Data() == nullptr || k < 0 || k >= SliceNum) {
    return nullptr;
  }
  std::size_t sliceBytes = 0;
  if (!tomoSampleBuffer::CountBytes(sizeof(float), {Width, Height, ChannelNum}, sliceBytes)) {
    return nullptr;
  }
  // The dimensions may have changed since the buffer was made: hand out only
  // slices that lie wholly inside it.
  const std::size_t slice = static_cast<std::size_t>(k);
  if (sliceBytes > Buffer.Size() / (slice + 1)) {
    return nullptr;
  }
  return reinterpret_cast<float*>(static_cast<unsigned char*>(Buffer.Data()) + slice * sliceBytes);
}

void tomoVolume::SetImportedData(void* data, std::size_t byteCount) { Buffer.Borrow(data, byteCount); }
