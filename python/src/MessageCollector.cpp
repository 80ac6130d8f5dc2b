/*
 * Diverts message boxes into the innermost collector of the thread that shows them. A thread-local
 * pointer names that collector; each new one remembers its predecessor and puts it back on
 * destruction, so collectors must end in reverse order, on the thread that made them.
 */
#include "MessageCollector.h"

#include <memory>
#include <mutex>

#include "LibraryMessages.h"
#include "tomoMessageBox.h"

namespace tomorecon::python {
namespace {

thread_local MessageCollector* current = nullptr;

}  // namespace

MessageCollector::MessageCollector() : outer_(current) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // The previous handler is known only after the new one is installed, so the lambda shares a
    // slot that is filled in afterwards.
    auto previous = std::make_shared<tomoMessageBoxHandler>();
    *previous = tomoSetMessageBoxHandler([previous](const char* text, const char* caption) {
      if (current != nullptr) {
        current->Add(text);
      } else if (*previous) {
        (*previous)(text, caption);
      } else {
        tomoWriteMessageBoxToStandardError(text, caption);
      }
    });
  });
  current = this;
}

MessageCollector::~MessageCollector() { current = outer_; }

void MessageCollector::Add(const char* text) {
  const std::string message = LibraryMessages::Reason(text);
  if (!message.empty()) messages_.push_back(message);
}

std::string MessageCollector::Text(const std::string& fallback) const {
  if (messages_.empty()) return fallback;
  std::string text;
  for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
  return text;
}

}  // namespace tomorecon::python
