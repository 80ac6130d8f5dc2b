#pragma once

#include <cstddef>

#include "ElementType.h"
#include "SampleStack.h"

namespace tomorecon {

// Samples of one element type read where they lie, in a stack of nz images of
// ny rows of nx samples (x fastest, the host's byte order): a SampleStack, or
// memory the caller owns and keeps alive while the view is used (an array
// handed in by a script, say).  Nothing is copied.
class SampleView {
 public:
  // A stack is read in place.
  SampleView(const SampleStack& stack);  // NOLINT(google-explicit-constructor)
  SampleView(const void* bytes, ElementType type, int nx, int ny, int nz, int dims = 3);

  ElementType Type() const { return type_; }
  int Nx() const { return nx_; }
  int Ny() const { return ny_; }
  int Nz() const { return nz_; }
  std::size_t Count() const { return static_cast<std::size_t>(nx_) * ny_ * nz_; }
  std::size_t SliceCount() const { return static_cast<std::size_t>(nx_) * ny_; }
  const unsigned char* Bytes() const { return bytes_; }
  std::size_t ByteSize() const { return Count() * Info(type_).size; }
  double Value(std::size_t index) const;

  int dims = 3;

 private:
  const unsigned char* bytes_ = nullptr;
  ElementType type_ = ElementType::Float32;
  int nx_ = 0, ny_ = 0, nz_ = 0;
};

}  // namespace tomorecon
