#pragma once

#include <string>

namespace tomorecon {

// `text` with its control characters written as escapes: "\n", "\t", "\r",
// else "\xHH" (ESC is "\x1b"), and likewise each byte that is no part of
// valid UTF-8 and the C1 controls U+0080 to U+009F.  A message that quotes a
// file name thus stays one line, and no name can send a terminal escape
// sequence.  Printable text, UTF-8 included, is kept as it is.
std::string PrintableText(const std::string& text);

}  // namespace tomorecon
