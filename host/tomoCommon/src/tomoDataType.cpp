#include "tomoDataType.h"

#include <cstdint>

std::size_t tomoDataType::ElementSize(int code) {
  switch (code) {
    case Int8:
      return sizeof(std::int8_t);
    case UInt8:
      return sizeof(std::uint8_t);
    case Int16:
      return sizeof(std::int16_t);
    case UInt16:
      return sizeof(std::uint16_t);
    case Int32:
    case Long32:
      return sizeof(std::int32_t);
    case UInt32:
    case ULong32:
      return sizeof(std::uint32_t);
    case Float32:
      return sizeof(float);
    case Float64:
      return sizeof(double);
    default:
      return 0;
  }
}
