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

// A byte count as a user writes it: digits, optionally followed by K, M, G or
// T (powers of 1024, upper or lower case, an optional "iB" or "B" after).
// Error naming `what` for anything else or a count beyond 2^63 - 1.
std::uint64_t ParseByteCount(const std::string& text, const std::string& what);

}  // namespace tomorecon
