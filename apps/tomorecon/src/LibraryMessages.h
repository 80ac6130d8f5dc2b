#pragma once

namespace tomorecon {

// The library reports its errors in message boxes.  A command-line program
// has no desktop to show them on: the handler installed here prints each box
// as one line on standard error, "tomorecon: " and the box's text with its
// line breaks folded, and returns at once.
class LibraryMessages {
 public:
  static void Install();
  // The one-line form of a box's text.
  static const char* Prefix() { return "tomorecon: "; }
};

}  // namespace tomorecon
