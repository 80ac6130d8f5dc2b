#include "NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tomorecon {

std::string NumberText(double value, int significant) {
  char text[400];
  int digits = 1;
  for (; digits < significant; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // %g writes 50000 as 5e+04 with one digit; enough digits for the exponent keep it positional.
  if (std::isfinite(value) && value != 0.0) {
    const int exponent = static_cast<int>(std::floor(std::log10(std::abs(value))));
    if (exponent >= digits && exponent < 17) digits = exponent + 1;
  }
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace tomorecon
