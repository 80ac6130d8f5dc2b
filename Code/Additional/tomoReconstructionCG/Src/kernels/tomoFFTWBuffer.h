#ifndef tomoFFTWBuffer_h
#define tomoFFTWBuffer_h

#include <cstddef>
#include <limits>
#include <utility>

#include <fftw3.h>

// Owner of an array from FFTW's aligned allocator (float or fftwf_complex).
// Move-only; the empty state (no array) is also what a failed allocation gives,
// so callers test the handle instead of a raw pointer.
template <class T>
class tomoFFTWBuffer {
 public:
  tomoFFTWBuffer() = default;

  explicit tomoFFTWBuffer(std::size_t count) {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return;
    Data = static_cast<T*>(fftwf_malloc(count * sizeof(T)));
    if (Data) Count = count;
  }

  ~tomoFFTWBuffer() { _release(); }

  tomoFFTWBuffer(const tomoFFTWBuffer&) = delete;
  tomoFFTWBuffer& operator=(const tomoFFTWBuffer&) = delete;

  tomoFFTWBuffer(tomoFFTWBuffer&& other) noexcept
      : Data(std::exchange(other.Data, nullptr)), Count(std::exchange(other.Count, 0)) {}

  tomoFFTWBuffer& operator=(tomoFFTWBuffer&& other) noexcept {
    if (this != &other) {
      _release();
      Data = std::exchange(other.Data, nullptr);
      Count = std::exchange(other.Count, 0);
    }
    return *this;
  }

  T* Get() const { return Data; }
  std::size_t Size() const { return Count; }
  explicit operator bool() const { return Data != nullptr; }
  T& operator[](std::size_t i) const { return Data[i]; }

 private:
  void _release() {
    if (Data) fftwf_free(Data);
    Data = nullptr;
    Count = 0;
  }

  T* Data = nullptr;
  std::size_t Count = 0;
};

#endif
