#include "NumpyTypes.h"

#include <cstdint>

namespace py = pybind11;

namespace tomorecon::python {

std::optional<ElementType> NumpyTypes::ElementTypeOf(const py::dtype& dtype) {
  // '=' native, '|' not applicable (one byte); '<' or '>' only when it is not the host's.
  const char order = dtype.attr("byteorder").cast<std::string>().at(0);
  if (order != '=' && order != '|') return std::nullopt;
  const char kind = dtype.kind();
  // Width alone is not enough, so kind decides within it: 4 bytes may be Int32, UInt32 or Float32.
  // bool (kind 'b'), float16, int64 and complex64 match no case and end in nullopt.
  switch (dtype.itemsize()) {
    case 1:
      if (kind == 'i') return ElementType::Int8;
      if (kind == 'u') return ElementType::UInt8;
      break;
    case 2:
      if (kind == 'i') return ElementType::Int16;
      if (kind == 'u') return ElementType::UInt16;
      break;
    case 4:
      if (kind == 'i') return ElementType::Int32;
      if (kind == 'u') return ElementType::UInt32;
      if (kind == 'f') return ElementType::Float32;
      break;
    case 8:
      if (kind == 'f') return ElementType::Float64;
      break;
  }
  return std::nullopt;
}

py::dtype NumpyTypes::DtypeOf(ElementType type) {
  switch (type) {
    case ElementType::Int8:
      return py::dtype::of<std::int8_t>();
    case ElementType::UInt8:
      return py::dtype::of<std::uint8_t>();
    case ElementType::Int16:
      return py::dtype::of<std::int16_t>();
    case ElementType::UInt16:
      return py::dtype::of<std::uint16_t>();
    case ElementType::Int32:
      return py::dtype::of<std::int32_t>();
    case ElementType::UInt32:
      return py::dtype::of<std::uint32_t>();
    case ElementType::Float32:
      return py::dtype::of<float>();
    case ElementType::Float64:
      return py::dtype::of<double>();
  }
  return py::dtype::of<float>();
}

}  // namespace tomorecon::python
