#include "tomoScanOptions.h"

std::string tomoScanOptions::Check() const {
  if (!UnknownRampWindow.empty())
    return "unknown ramp window '" + UnknownRampWindow + "' (the windows are " + tomoRampWindowNames() + ")";
  return tomoCheckRampCutoff(RampCutoff);
}
