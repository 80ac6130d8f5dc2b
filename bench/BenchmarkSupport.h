// What every benchmark measures besides its own figures.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

#include "tomoReconstructionTimings.h"

// A memory figure of /proc/self/status in kB ("VmHWM:", "VmRSS:"), -1 where
// /proc does not give it.
inline long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

// The process's resident-memory high-water mark (VmHWM) in kB.  It only grows,
// so cases should run from small to large.
inline long PeakResidentKilobytes() { return StatusKilobytes("VmHWM:"); }

// Wall-clock seconds of one call.
template <typename Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall-clock seconds of one call made with `timings` installed, so that the
// filters charge their phases to it; the previous record is put back after.
template <typename Work>
double TimedSeconds(tomoReconstructionTimings& timings, Work&& work) {
  tomoReconstructionTimings* const previous = tomoReconstructionTimings::Install(&timings);
  const double seconds = Seconds(work);
  tomoReconstructionTimings::Install(previous);
  return seconds;
}

// Runs a filter made for one case, then releases it and its input.
template <typename Filter, typename Input>
bool UpdateAndDelete(Filter* filter, Input* input) {
  const bool ok = filter->Update();
  filter->Delete();
  input->Delete();
  return ok;
}
