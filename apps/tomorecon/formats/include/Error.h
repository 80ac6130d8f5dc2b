#pragma once

#include <stdexcept>
#include <string>

#include "PrintableText.h"

namespace tomorecon {

// Every failure the program reports to its user: one line of text, shown as
// "tomorecon: <what>" before the program exits with a non-zero status.  The
// text is kept printable here, for every message at once: a file name it
// quotes may hold a newline or a terminal's escape codes.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(PrintableText(what)) {}
};

}  // namespace tomorecon
