#pragma once

#include <string>

namespace tomorecon {

// The library reports its errors in message boxes.  A command-line program
// has no desktop to show them on: the handler installed here keeps each box's
// reason, and the program prints it once, in its own one-line form, as the
// reason of the failure that follows (see Reconstructor).  Reasons nobody
// took are printed when the process exits, which covers the set-up failures
// after which the library ends the process itself.
class LibraryMessages {
 public:
  static void Install();
  // The reasons of the boxes shown since the last call, joined by "; "; empty
  // when there were none.
  static std::string TakeReasons();
  // A box's reason: for the library's reports ("ERROR: In file, line n" over
  // "Class (address): message") the message, led by the class name unless it
  // names it already; any other text with its line breaks folded.
  static std::string Reason(const std::string& text);
  // The one-line form of every message the program prints.
  static const char* Prefix() { return "tomorecon: "; }
};

}  // namespace tomorecon
