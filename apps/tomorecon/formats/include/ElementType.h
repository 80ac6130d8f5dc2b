#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tomorecon {

// The sample types the reconstruction library accepts, with their names in
// the MetaImage vocabulary and their host element-type codes.
enum class ElementType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

struct ElementTypeInfo {
  ElementType type;
  const char* metName;    // MetaImage ElementType value, e.g. "MET_USHORT"
  const char* shortName;  // command-line name, e.g. "uint16"
  int hostCode;           // host DataType code
  std::size_t size;       // bytes per sample
  bool isSigned;
  bool isFloat;
};

const ElementTypeInfo& Info(ElementType type);

// The sample of `type` at `p` (the host's byte order), as a double.
double ElementValue(const unsigned char* p, ElementType type);
// Accepts the MetaImage names and the short names; nullopt for anything else.
std::optional<ElementType> ParseElementType(const std::string& name);
// "int8, uint8, ..." for help texts and error messages.
std::string ElementTypeNames();

bool HostIsLittleEndian();
// Reverses the bytes of each of `count` elements of `elementSize` bytes.
void SwapBytes(void* data, std::size_t count, std::size_t elementSize);

}  // namespace tomorecon
