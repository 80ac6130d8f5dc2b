#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ElementType.h"

namespace tomorecon {

// A stack of nz images of ny rows of nx samples of one element type, in the
// host's byte order, x fastest.  Spacing and origin (the centre of the first
// sample) place it in space; `dims` says whether the file it came from or goes
// to is two- or three-dimensional.
class SampleStack {
 public:
  SampleStack() = default;
  // Zero-filled.  Throws Error when a size is below 1, the byte count
  // overflows, or it exceeds the memory available.
  SampleStack(ElementType type, long long nx, long long ny, long long nz);

  static std::uint64_t ByteCount(ElementType type, long long nx, long long ny, long long nz);

  ElementType Type() const { return type_; }
  int Nx() const { return nx_; }
  int Ny() const { return ny_; }
  int Nz() const { return nz_; }
  std::size_t Count() const { return static_cast<std::size_t>(nx_) * ny_ * nz_; }
  std::size_t SliceCount() const { return static_cast<std::size_t>(nx_) * ny_; }

  unsigned char* Bytes() { return bytes_.data(); }
  const unsigned char* Bytes() const { return bytes_.data(); }
  std::size_t ByteSize() const { return bytes_.size(); }

  double Value(std::size_t index) const;
  void SetValue(std::size_t index, double value);  // rounded and clamped for integer types

  std::vector<float> ToFloat() const;
  static SampleStack FromFloat(const std::vector<float>& values, int nx, int ny, int nz);

  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  int dims = 3;

 private:
  ElementType type_ = ElementType::Float32;
  int nx_ = 0, ny_ = 0, nz_ = 0;
  // Made without values: the constructor zeroes a new stack on several
  // threads (ZeroInParallel).
  template <typename T>
  struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    template <typename U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  std::vector<unsigned char, UninitialisedAllocator<unsigned char>> bytes_;
};

}  // namespace tomorecon
