#pragma once

#include <string>
#include <vector>

namespace tomorecon::python {

// The library reports its errors in message boxes.  While a collector lives
// on a thread, every box shown on that thread is kept here instead (nothing
// reaches the standard error stream), so that the error raised in Python can
// carry the library's own words.  Boxes shown on threads without a collector
// go to the handler that was installed before the module was imported.
class MessageCollector {
 public:
  MessageCollector();
  ~MessageCollector();
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

  // The reason of each box, in the program's one-line form (see
  // LibraryMessages::Reason).
  const std::vector<std::string>& Messages() const { return messages_; }
  // The messages, one per line; `fallback` when there are none.
  std::string Text(const std::string& fallback) const;

 private:
  void Add(const char* text);

  std::vector<std::string> messages_;
  MessageCollector* outer_;
};

}  // namespace tomorecon::python
