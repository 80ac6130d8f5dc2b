#include "PrintableText.h"

#include <cstddef>

namespace tomorecon {
namespace {

void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  if (c == '\n')
    out += "\\n";
  else if (c == '\t')
    out += "\\t";
  else if (c == '\r')
    out += "\\r";
  else
    out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
}

// The length of the valid UTF-8 sequence of a character of two or more bytes at
// `i`, and its code point; 0 when the bytes there are none.
std::size_t Utf8Sequence(const std::string& s, std::size_t i, unsigned& codePoint) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t length;
  unsigned least;
  if (lead >= 0xc2 && lead <= 0xdf)
    length = 2, codePoint = lead & 0x1f, least = 0x80;
  else if (lead >= 0xe0 && lead <= 0xef)
    length = 3, codePoint = lead & 0x0f, least = 0x800;
  else if (lead >= 0xf0 && lead <= 0xf4)
    length = 4, codePoint = lead & 0x07, least = 0x10000;
  else
    return 0;
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (c & 0x3f);
  }
  if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    unsigned codePoint = 0;
    const std::size_t length = c >= 0x80 ? Utf8Sequence(text, i, codePoint) : 0;
    if (length > 0 && codePoint >= 0xa0) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    // A control character: every byte of it escaped.
    const std::size_t n = length > 0 ? length : 1;
    for (std::size_t k = 0; k < n; ++k) AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
    i += n;
  }
  return out;
}

}  // namespace tomorecon
