#pragma once

#include <stdexcept>
#include <string>

namespace tomorecon {

// Every failure the program reports to its user: one line of text, shown as
// "tomorecon: <what>" before the program exits with a non-zero status.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tomorecon
