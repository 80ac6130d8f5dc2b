#include "LibraryMessages.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "tomoMessageBox.h"

namespace tomorecon {
namespace {

struct PendingReasons {
  std::mutex lock;
  std::vector<std::string> reasons;
};

PendingReasons& Pending() {
  static PendingReasons pending;
  return pending;
}

void PrintUntaken() {
  const std::string reasons = LibraryMessages::TakeReasons();
  if (reasons.empty()) return;
  std::fprintf(stderr, "%s%s\n", LibraryMessages::Prefix(), reasons.c_str());
  std::fflush(stderr);
}

// Runs of blanks and line breaks become one space; none at either end.
std::string Folded(const std::string& text) {
  std::string line;
  bool space = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += c;
  }
  return line;
}

// The library's second report of a program that does not compile: the
// compiler's listing, "(line) : error ..." over its log and the generated
// code, several kilobytes that are no reason of one line.
bool IsCompilerListing(const std::string& text) {
  const std::size_t lineEnd = text.find('\n');
  const std::size_t close = lineEnd == std::string::npos ? lineEnd : text.find("): ", lineEnd + 1);
  if (text.rfind("ERROR: In ", 0) != 0 || close == std::string::npos) return false;
  std::size_t at = close + 3;
  if (at >= text.size() || text[at] != '(') return false;
  ++at;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > digits && text.compare(at, 4, ") : ") == 0;
}

}  // namespace

std::string LibraryMessages::Reason(const std::string& text) {
  const bool report = text.rfind("ERROR: In ", 0) == 0 || text.rfind("Debug: In ", 0) == 0;
  const std::size_t lineEnd = text.find('\n');
  if (!report || lineEnd == std::string::npos) return Folded(text);
  const std::size_t open = text.find(" (", lineEnd + 1);
  const std::size_t close = text.find("): ", lineEnd + 1);
  if (open == std::string::npos || close == std::string::npos || open > close) return Folded(text);
  const std::string className = text.substr(lineEnd + 1, open - lineEnd - 1);
  const std::string message = Folded(text.substr(close + 3));
  if (className.empty() || message.rfind(className, 0) == 0) return message;
  return className + ": " + message;
}

std::string LibraryMessages::TakeReasons() {
  PendingReasons& pending = Pending();
  std::lock_guard<std::mutex> hold(pending.lock);
  std::string joined;
  for (const std::string& r : pending.reasons) joined += (joined.empty() ? "" : "; ") + r;
  pending.reasons.clear();
  return joined;
}

void LibraryMessages::Install() {
  // Made before the exit hook is registered, so that it outlives the hook.
  Pending();
  static const bool hooked = std::atexit(PrintUntaken) == 0;
  (void)hooked;
  tomoSetMessageBoxHandler([](const char* text, const char*) {
    // The error before it names the program and the compiler's first error.
    if (IsCompilerListing(text)) return;
    PendingReasons& pending = Pending();
    std::lock_guard<std::mutex> hold(pending.lock);
    pending.reasons.push_back(Reason(text));
  });
}

}  // namespace tomorecon
