#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tomorecon {

// Products of sizes that refuse to wrap around: every factor must be at least
// 1 and the product must fit in 64 bits, else Error naming `what`.
std::uint64_t CheckedProduct(std::initializer_list<std::uint64_t> factors, const std::string& what);
// The same for a sum.
std::uint64_t CheckedSum(std::initializer_list<std::uint64_t> terms, const std::string& what);

}  // namespace tomorecon
