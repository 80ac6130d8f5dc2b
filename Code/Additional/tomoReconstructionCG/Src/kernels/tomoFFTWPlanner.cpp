#include "tomoFFTWPlanner.h"

#include <fftw3.h>

namespace {
std::mutex& PlannerMutex() {
  static std::mutex plannerMutex;
  return plannerMutex;
}
}  // namespace

bool tomoFFTWPlanner::ThreadsAvailable() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    std::lock_guard<std::mutex> guard(PlannerMutex());
    available = fftwf_init_threads() != 0;
  });
  return available;
}

std::unique_lock<std::mutex> tomoFFTWPlanner::Lock() {
  // Initialisation first: fftwf_init_threads must precede every planner call.
  ThreadsAvailable();
  return std::unique_lock<std::mutex>(PlannerMutex());
}
