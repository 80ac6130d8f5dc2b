#include "ElementType.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tomorecon {
namespace {

// Host codes: 2 signed 8-bit ... 11 double; 32-bit integers use 6 and 7.
const std::array<ElementTypeInfo, 8> kTypes = {{
    {ElementType::Int8, "MET_CHAR", "int8", 2, 1, true, false},
    {ElementType::UInt8, "MET_UCHAR", "uint8", 3, 1, false, false},
    {ElementType::Int16, "MET_SHORT", "int16", 4, 2, true, false},
    {ElementType::UInt16, "MET_USHORT", "uint16", 5, 2, false, false},
    {ElementType::Int32, "MET_INT", "int32", 6, 4, true, false},
    {ElementType::UInt32, "MET_UINT", "uint32", 7, 4, false, false},
    {ElementType::Float32, "MET_FLOAT", "float32", 10, 4, true, true},
    {ElementType::Float64, "MET_DOUBLE", "float64", 11, 8, true, true},
}};

}  // namespace

const ElementTypeInfo& Info(ElementType type) { return kTypes[static_cast<std::size_t>(type)]; }

std::optional<ElementType> ParseElementType(const std::string& name) {
  for (const auto& info : kTypes) {
    if (name == info.metName || name == info.shortName) return info.type;
  }
  if (name == "float") return ElementType::Float32;
  if (name == "double") return ElementType::Float64;
  return std::nullopt;
}

std::string ElementTypeNames() {
  std::string names;
  for (const auto& info : kTypes) {
    if (!names.empty()) names += ", ";
    names += info.shortName;
  }
  return names;
}

bool HostIsLittleEndian() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

void SwapBytes(void* data, std::size_t count, std::size_t elementSize) {
  if (elementSize < 2) return;
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    std::reverse(bytes + i * elementSize, bytes + (i + 1) * elementSize);
  }
}

namespace {

template <typename T>
double Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

}  // namespace

double ElementValue(const unsigned char* p, ElementType type) {
  switch (type) {
    case ElementType::Int8:
      return Load<std::int8_t>(p);
    case ElementType::UInt8:
      return Load<std::uint8_t>(p);
    case ElementType::Int16:
      return Load<std::int16_t>(p);
    case ElementType::UInt16:
      return Load<std::uint16_t>(p);
    case ElementType::Int32:
      return Load<std::int32_t>(p);
    case ElementType::UInt32:
      return Load<std::uint32_t>(p);
    case ElementType::Float32:
      return Load<float>(p);
    case ElementType::Float64:
      return Load<double>(p);
  }
  return 0.0;
}

}  // namespace tomorecon
