#ifndef tomoFanBeamGpuTiming_h
#define tomoFanBeamGpuTiming_h

#include <chrono>

// Where the time of a fan-beam reconstruction goes, for benchmarks.  While a
// record is installed, the fan-beam GPU engine waits for the GPU after every
// upload, pass and read-back (so each is charged with its own work) and adds
// the seconds here, and the fan-beam filter bodies add the time spent
// weighting and filtering rows.  With no record installed (the default) none
// of this happens.  The record is process-wide: install it only while a
// single reconstruction runs.
struct tomoFanBeamGpuTiming
{
  double SetUp = 0.0;     // window, programs, textures
  double Filter = 0.0;    // cosine weighting and ramp filtering on the CPU
  double Upload = 0.0;    // projection rows into their textures
  double Draw = 0.0;      // drawing passes, accumulator copies included
  double ReadBack = 0.0;  // slices back from the accumulators
  double TearDown = 0.0;  // releasing the context and its objects
};

// Installs `timing` (null to stop) and returns the previous record.
tomoFanBeamGpuTiming* tomoSetFanBeamGpuTiming(tomoFanBeamGpuTiming* timing);
tomoFanBeamGpuTiming* tomoGetFanBeamGpuTiming();

// Adds the lifetime of the scope to one field of the installed record; does
// nothing (beyond one test) when none is installed.  CPU work only: GPU work
// is charged by the engine, which also waits for it.
class tomoFanBeamTimedScope
{
public:
  explicit tomoFanBeamTimedScope(double tomoFanBeamGpuTiming::*field)
    : Timing(tomoGetFanBeamGpuTiming()), Field(field)
  {
    if (Timing)
      Start = std::chrono::steady_clock::now();
  }
  ~tomoFanBeamTimedScope()
  {
    if (Timing)
      Timing->*Field +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  tomoFanBeamTimedScope(const tomoFanBeamTimedScope&) = delete;
  tomoFanBeamTimedScope& operator=(const tomoFanBeamTimedScope&) = delete;

private:
  tomoFanBeamGpuTiming* Timing;
  double tomoFanBeamGpuTiming::*Field;
  std::chrono::steady_clock::time_point Start;
};

#endif
