#include "tomoMessageBox.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {
std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

tomoMessageBoxHandler& InstalledHandler() {
  static tomoMessageBoxHandler handler;
  return handler;
}
}  // namespace

void tomoWriteMessageBoxToStandardError(const char* text, const char* caption) {
  const char* shownText = text != nullptr ? text : "";
  const char* shownCaption = caption != nullptr ? caption : "";
  const std::size_t length = std::strlen(shownText);
  // One locked stream for the whole box, so that boxes of two threads do not
  // interleave; fwrite rather than a format so that any length goes out whole.
  std::FILE* out = stderr;
  flockfile(out);
  std::fprintf(out, "[%s]\n", shownCaption);
  std::fwrite(shownText, 1, length, out);
  if (length == 0 || shownText[length - 1] != '\n') {
    std::fputc('\n', out);
  }
  std::fflush(out);
  funlockfile(out);
}

void tomoShowMessageBox(const char* text, const char* caption) {
  tomoMessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = InstalledHandler();
  }
  const char* shownText = text != nullptr ? text : "";
  const char* shownCaption = caption != nullptr ? caption : "";
  // Called outside the lock: a handler may block for as long as it likes, or
  // show a box or install a handler itself.
  if (handler) {
    handler(shownText, shownCaption);
  } else {
    tomoWriteMessageBoxToStandardError(shownText, shownCaption);
  }
}

tomoMessageBoxHandler tomoSetMessageBoxHandler(tomoMessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  tomoMessageBoxHandler previous = std::move(InstalledHandler());
  InstalledHandler() = std::move(handler);
  return previous;
}
