#ifndef tomoFFTWPlanner_h
#define tomoFFTWPlanner_h

#include <mutex>

// Process-wide guard of FFTW's planner.  Creating and destroying plans (and
// choosing the thread count of the next plan) touches FFTW's global state and
// is not thread-safe, while two reconstructions may run on two threads; every
// plan in the library is therefore made and destroyed under Lock().  Executing
// a finished plan needs no lock.
class tomoFFTWPlanner {
 public:
  // Initialises FFTW's threads once per process, before any plan exists.
  // Returns whether multi-threaded plans are available.  The threads are never
  // cleaned up again: another thread's plans may still be alive when a run ends.
  static bool ThreadsAvailable();

  // Holds the planner for the caller's scope.
  static std::unique_lock<std::mutex> Lock();

 private:
  tomoFFTWPlanner() = delete;
};

#endif
