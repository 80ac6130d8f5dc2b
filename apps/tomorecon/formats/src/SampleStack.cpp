#include "SampleStack.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "CheckedSize.h"
#include "Error.h"
#include "ParallelRanges.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

template <typename T>
void Store(unsigned char* p, double value) {
  T v;
  if constexpr (std::numeric_limits<T>::is_integer) {
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    const double r = std::isnan(value) ? 0.0 : std::round(value);
    v = static_cast<T>(r < lo ? lo : r > hi ? hi : r);
  } else {
    v = static_cast<T>(value);
  }
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

std::uint64_t SampleStack::ByteCount(ElementType type, long long nx, long long ny, long long nz) {
  if (nx < 1 || ny < 1 || nz < 1) throw Error("image sizes must be at least 1");
  if (nx > std::numeric_limits<int>::max() || ny > std::numeric_limits<int>::max() ||
      nz > std::numeric_limits<int>::max())
    throw Error("an image size exceeds " + std::to_string(std::numeric_limits<int>::max()));
  return CheckedProduct({static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny),
                         static_cast<std::uint64_t>(nz), Info(type).size},
                        "image");
}

SampleStack::SampleStack(ElementType type, long long nx, long long ny, long long nz) : type_(type) {
  const std::uint64_t bytes = ByteCount(type, nx, ny, nz);
  if (bytes > std::numeric_limits<std::size_t>::max()) throw Error("image does not fit in memory");
  SystemMemory::Require(bytes, "an image of " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
                                   std::to_string(nz) + " " + Info(type).shortName);
  try {
    bytes_.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw Error("out of memory allocating " + SystemMemory::Format(bytes));
  }
  ZeroInParallel(bytes_.data(), bytes_.size());
  nx_ = static_cast<int>(nx);
  ny_ = static_cast<int>(ny);
  nz_ = static_cast<int>(nz);
}

double SampleStack::Value(std::size_t index) const {
  return ElementValue(bytes_.data() + index * Info(type_).size, type_);
}

void SampleStack::SetValue(std::size_t index, double value) {
  unsigned char* p = bytes_.data() + index * Info(type_).size;
  switch (type_) {
    case ElementType::Int8:
      Store<std::int8_t>(p, value);
      break;
    case ElementType::UInt8:
      Store<std::uint8_t>(p, value);
      break;
    case ElementType::Int16:
      Store<std::int16_t>(p, value);
      break;
    case ElementType::UInt16:
      Store<std::uint16_t>(p, value);
      break;
    case ElementType::Int32:
      Store<std::int32_t>(p, value);
      break;
    case ElementType::UInt32:
      Store<std::uint32_t>(p, value);
      break;
    case ElementType::Float32:
      Store<float>(p, value);
      break;
    case ElementType::Float64:
      Store<double>(p, value);
      break;
  }
}

std::vector<float> SampleStack::ToFloat() const {
  std::vector<float> out(Count());
  if (type_ == ElementType::Float32) {
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(Value(i));
  return out;
}

SampleStack SampleStack::FromFloat(const std::vector<float>& values, int nx, int ny, int nz) {
  SampleStack stack(ElementType::Float32, nx, ny, nz);
  if (values.size() != stack.Count()) throw Error("internal: value count does not match the image size");
  std::memcpy(stack.Bytes(), values.data(), stack.ByteSize());
  return stack;
}

}  // namespace tomorecon
