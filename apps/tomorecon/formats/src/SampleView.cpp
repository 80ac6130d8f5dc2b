#include "SampleView.h"

namespace tomorecon {
SampleView::SampleView(const SampleStack& stack)
    : dims(stack.dims),
      bytes_(stack.Bytes()),
      type_(stack.Type()),
      nx_(stack.Nx()),
      ny_(stack.Ny()),
      nz_(stack.Nz()) {}

SampleView::SampleView(const void* bytes, ElementType type, int nx, int ny, int nz, int dims)
    : dims(dims), bytes_(static_cast<const unsigned char*>(bytes)), type_(type), nx_(nx), ny_(ny), nz_(nz) {}

double SampleView::Value(std::size_t index) const {
  return ElementValue(bytes_ + index * Info(type_).size, type_);
}

}  // namespace tomorecon
