#include "CheckedSize.h"

#include "Error.h"

#include <cctype>
#include <cstdint>

namespace tomorecon {

std::uint64_t CheckedProduct(std::initializer_list<std::uint64_t> factors, const std::string& what) {
  std::uint64_t product = 1;
  for (std::uint64_t f : factors) {
    if (f == 0) throw Error(what + ": a size is zero");
    if (__builtin_mul_overflow(product, f, &product)) throw Error(what + ": the size overflows 64 bits");
  }
  return product;
}

std::uint64_t CheckedSum(std::initializer_list<std::uint64_t> terms, const std::string& what) {
  std::uint64_t sum = 0;
  for (std::uint64_t t : terms) {
    if (__builtin_add_overflow(sum, t, &sum)) throw Error(what + ": the size overflows 64 bits");
  }
  return sum;
}

std::uint64_t ParseByteCount(const std::string& text, const std::string& what) {
  const auto refuse = [&] {
    return Error(what + " must be a byte count such as 2G, 512M or 1000000, not '" + text + "'");
  };
  std::size_t i = 0;
  std::uint64_t count = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (__builtin_mul_overflow(count, 10, &count) ||
        __builtin_add_overflow(count, std::uint64_t(text[i] - '0'), &count))
      throw refuse();
    ++i;
  }
  if (i == 0) throw refuse();
  std::string unit = text.substr(i);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int shift = 0;
  if (!unit.empty()) {
    const std::string prefixes = "KMGT";
    const std::size_t p = prefixes.find(unit[0]);
    if (p == std::string::npos || !(unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "IB"))
      throw refuse();
    shift = 10 * static_cast<int>(p + 1);
  }
  if (shift > 0 && count > (std::uint64_t(1) << (63 - shift)) - 1) throw refuse();
  count <<= shift;
  if (count > static_cast<std::uint64_t>(INT64_MAX)) throw refuse();
  return count;
}

}  // namespace tomorecon
