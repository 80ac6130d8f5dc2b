#include "TiffMessages.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace tomorecon {
namespace {

thread_local std::string tFirstError;
thread_local int tDepth = 0;

void CollectError(const char* module, const char* format, va_list args) {
  if (!tFirstError.empty()) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  tFirstError = module ? std::string(module) + ": " + text : std::string(text);
}

void DropWarning(const char*, const char*, va_list) {}

}  // namespace

TiffMessages::TiffMessages() {
  if (tDepth++ == 0) tFirstError.clear();
  TIFFSetErrorHandler(CollectError);
  TIFFSetWarningHandler(DropWarning);
}

TiffMessages::~TiffMessages() { --tDepth; }

std::string TiffMessages::FirstError() const { return tFirstError; }

}  // namespace tomorecon
