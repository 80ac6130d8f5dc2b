#ifndef tomoDataType_h
#define tomoDataType_h

#include <cstddef>

// Element-type codes of the host's DataType vocabulary.  Codes 8 and 9 name
// 32-bit integers just like 6 and 7: samples of every code but 11 are at most
// four bytes wide on every platform.
namespace tomoDataType {
enum : int {
  Int8 = 2,
  UInt8 = 3,
  Int16 = 4,
  UInt16 = 5,
  Int32 = 6,
  UInt32 = 7,
  Long32 = 8,
  ULong32 = 9,
  Float32 = 10,
  Float64 = 11
};

// Bytes per element of a code, 0 for a code outside 2..11.
std::size_t ElementSize(int code);
}  // namespace tomoDataType

#endif
