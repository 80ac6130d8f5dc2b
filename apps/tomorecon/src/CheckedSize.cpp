#include "CheckedSize.h"

#include "Error.h"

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

}  // namespace tomorecon
