#include "MessageCollector.h"

#include <memory>
#include <mutex>

#include "tomoMessageBox.h"

namespace tomorecon::python {
namespace {

thread_local MessageCollector* current = nullptr;

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n,");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n,");
  return text.substr(first, last - first + 1);
}

// "ERROR: In <file>, line <n>\n<class> (<address>): <message>\n\n" gives
// <message>; any other text is its own message.
std::string MessageOf(const std::string& text) {
  if (text.rfind("ERROR: In ", 0) == 0 || text.rfind("Debug: In ", 0) == 0) {
    const auto lineEnd = text.find('\n');
    const auto colon = lineEnd == std::string::npos ? std::string::npos : text.find("): ", lineEnd);
    if (colon != std::string::npos) return Trim(text.substr(colon + 3));
  }
  return Trim(text);
}

}  // namespace

MessageCollector::MessageCollector() : outer_(current) {
  static std::once_flag installed;
  std::call_once(installed, [] {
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
  const std::string message = MessageOf(text);
  if (!message.empty()) messages_.push_back(message);
}

std::string MessageCollector::Text(const std::string& fallback) const {
  if (messages_.empty()) return fallback;
  std::string text;
  for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
  return text;
}

}  // namespace tomorecon::python
