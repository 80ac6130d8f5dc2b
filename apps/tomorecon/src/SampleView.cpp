/*
 * Reads samples as double from memory that it neither owns nor copies, whether a SampleStack or a
 * caller's buffer. The constructors only record the pointer, type and sizes; Value finds the
 * sample's bytes and decodes them by type.
 */
#include "SampleView.h"

#include <cstdint>
#include <cstring>

namespace tomorecon {
namespace {

template <typename T>
double Load(const unsigned char* p) {
  T v;
  // A caller's buffer may be unaligned for T, so the bytes are copied rather than read through a
  // cast pointer.
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

}  // namespace

SampleView::SampleView(const SampleStack& stack)
    : dims(stack.dims), bytes_(stack.Bytes()), type_(stack.Type()), nx_(stack.Nx()), ny_(stack.Ny()), nz_(stack.Nz()) {}

SampleView::SampleView(const void* bytes, ElementType type, int nx, int ny, int nz, int dims)
    : dims(dims), bytes_(static_cast<const unsigned char*>(bytes)), type_(type), nx_(nx), ny_(ny), nz_(nz) {}

double SampleView::Value(std::size_t index) const {
  // The index is not checked against Count().
  const unsigned char* p = bytes_ + index * Info(type_).size;
  switch (type_) {
    case ElementType::Int8: return Load<std::int8_t>(p);
    case ElementType::UInt8: return Load<std::uint8_t>(p);
    case ElementType::Int16: return Load<std::int16_t>(p);
    case ElementType::UInt16: return Load<std::uint16_t>(p);
    case ElementType::Int32: return Load<std::int32_t>(p);
    case ElementType::UInt32: return Load<std::uint32_t>(p);
    case ElementType::Float32: return Load<float>(p);
    case ElementType::Float64: return Load<double>(p);
  }
  // Reached only if the type is none of the values listed above.
  return 0.0;
}

}  // namespace tomorecon
