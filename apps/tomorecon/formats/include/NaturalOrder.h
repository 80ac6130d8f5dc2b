#pragma once

#include <string>

namespace tomorecon {

// File names in the order a person numbers them: runs of digits compare by
// their value ("p2" before "p10", "p007" with "p7" by value, then fewer
// leading zeros first), everything else byte by byte.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tomorecon
