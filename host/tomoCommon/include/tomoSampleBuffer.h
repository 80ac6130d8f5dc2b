#ifndef tomoSampleBuffer_h
#define tomoSampleBuffer_h

#include <cstddef>
#include <initializer_list>

// The memory behind a volume or a set of projections: either owned (zeroed on
// allocation, freed on release) or borrowed from the application, which keeps
// it alive for as long as the object uses it.  Move-only, empty by default.
class tomoSampleBuffer {
 public:
  tomoSampleBuffer() = default;
  ~tomoSampleBuffer() { Release(); }
  tomoSampleBuffer(tomoSampleBuffer&& other) noexcept;
  tomoSampleBuffer& operator=(tomoSampleBuffer&& other) noexcept;
  tomoSampleBuffer(const tomoSampleBuffer&) = delete;
  tomoSampleBuffer& operator=(const tomoSampleBuffer&) = delete;

  // Releases the current memory, then allocates byteCount zeroed bytes.  On
  // false the buffer is empty.
  bool Allocate(std::size_t byteCount);
  // Releases the current memory, then owns a copy of byteCount bytes at data.
  bool CopyFrom(const void* data, std::size_t byteCount);
  // Releases the current memory, then uses data without owning it.
  void Borrow(void* data, std::size_t byteCount);
  void Release();

  void* Data() const { return Memory; }
  std::size_t Size() const { return ByteCount; }
  bool OwnsMemory() const { return Owned; }

  // elementSize times every count, into byteCount.  False when a count is
  // below 1, the element size is 0, or the product does not fit in size_t.
  static bool CountBytes(std::size_t elementSize, std::initializer_list<long long> counts,
                         std::size_t& byteCount);

 private:
  void* Memory = nullptr;
  std::size_t ByteCount = 0;
  bool Owned = false;
};

#endif
