#include "NaturalOrder.h"

#include <cctype>

namespace tomorecon {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  int zerosTie = 0;  // fewer leading zeros first, when everything else ties
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t za = i, zb = j;
      while (za < a.size() && a[za] == '0') ++za;
      while (zb < b.size() && b[zb] == '0') ++zb;
      std::size_t ea = za, eb = zb;
      while (ea < a.size() && IsDigit(a[ea])) ++ea;
      while (eb < b.size() && IsDigit(b[eb])) ++eb;
      // Without leading zeros, the longer run is the larger number; equal lengths compare digit by digit.
      if (ea - za != eb - zb) return ea - za < eb - zb;
      const int digits = a.compare(za, ea - za, b, zb, eb - zb);
      if (digits != 0) return digits < 0;
      if (zerosTie == 0 && za - i != zb - j) zerosTie = za - i < zb - j ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return zerosTie < 0;
}

}  // namespace tomorecon
