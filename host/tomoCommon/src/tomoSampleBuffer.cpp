#include "tomoSampleBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

tomoSampleBuffer::tomoSampleBuffer(tomoSampleBuffer&& other) noexcept
    : Memory(std::exchange(other.Memory, nullptr)),
      ByteCount(std::exchange(other.ByteCount, 0)),
      Owned(std::exchange(other.Owned, false)) {}

tomoSampleBuffer& tomoSampleBuffer::operator=(tomoSampleBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    Memory = std::exchange(other.Memory, nullptr);
    ByteCount = std::exchange(other.ByteCount, 0);
    Owned = std::exchange(other.Owned, false);
  }
  return *this;
}

bool tomoSampleBuffer::Allocate(std::size_t byteCount) {
  Release();
  if (byteCount == 0) {
    return false;
  }
  // calloc rather than new[]: zeroed pages are mapped lazily, so a large
  // volume costs no time until it is written, and failure is a null pointer.
  void* memory = std::calloc(byteCount, 1);
  if (memory == nullptr) {
    return false;
  }
  Memory = memory;
  ByteCount = byteCount;
  Owned = true;
  return true;
}

bool tomoSampleBuffer::CopyFrom(const void* data, std::size_t byteCount) {
  if (data == nullptr) {
    Release();
    return false;
  }
  // Copy first: data may point into the memory this buffer is about to release.
  void* memory = byteCount > 0 ? std::malloc(byteCount) : nullptr;
  if (memory == nullptr) {
    Release();
    return false;
  }
  std::memcpy(memory, data, byteCount);
  Release();
  Memory = memory;
  ByteCount = byteCount;
  Owned = true;
  return true;
}

void tomoSampleBuffer::Borrow(void* data, std::size_t byteCount) {
  Release();
  Memory = data;
  ByteCount = data != nullptr ? byteCount : 0;
  Owned = false;
}

void tomoSampleBuffer::Release() {
  if (Owned) {
    std::free(Memory);
  }
  Memory = nullptr;
  ByteCount = 0;
  Owned = false;
}

bool tomoSampleBuffer::CountBytes(std::size_t elementSize, std::initializer_list<long long> counts,
                                  std::size_t& byteCount) {
  if (elementSize == 0) {
    return false;
  }
  std::size_t total = elementSize;
  for (long long count : counts) {
    if (count < 1) {
      return false;
    }
    const auto factor = static_cast<unsigned long long>(count);
    if (factor > std::numeric_limits<std::size_t>::max() / total) {
      return false;
    }
    total *= static_cast<std::size_t>(factor);
  }
  byteCount = total;
  return true;
}
