#ifndef tomoReconstructionTimings_h
#define tomoReconstructionTimings_h

// Where the time of a reconstruction goes, for benchmarks.  While a record is
// installed, the filter bodies and their GPU engines add the seconds of each
// phase to it, and a phase of GPU work waits for the GPU at both ends so that
// asynchronous work is charged to the phase that queued it (at the cost of the
// overlap the driver would otherwise find).  With nothing installed (the
// default) nothing is timed and the GPU is never waited for.  The record is
// process-wide: install it only while a single reconstruction runs.
struct tomoReconstructionTimings {
  double SetUp = 0.0;      // window, context, programs, textures
  double Filtering = 0.0;  // weighting and ramp filtering on the processor
  double Upload = 0.0;     // filtered projections into their textures
  double Drawing = 0.0;    // texture matrices, backprojection passes, accumulator copies
  double ReadBack = 0.0;   // slices back from the GPU into the output
  double TearDown = 0.0;   // releasing the context and its objects
  // Not a time: the projection images (fan beam: rows) filtered, which shows
  // whether a run in blocks filtered each projection once or once per block.
  long long FilteredImages = 0;

  // Installs `timings` (null stops timing); returns the previous record.
  static tomoReconstructionTimings* Install(tomoReconstructionTimings* timings);
  static tomoReconstructionTimings* Installed();
};

// Adds the lifetime of its scope to one field of the record installed when
// the scope began; does nothing beyond one test when none is installed.
class tomoReconstructionPhase {
 public:
  enum Work {
    ProcessorWork,  // timed as it runs
    GpuWork         // the GPU is waited for at both ends, where a context is current
  };

  tomoReconstructionPhase(double tomoReconstructionTimings::*field, Work work);
  ~tomoReconstructionPhase();

  // While a record is installed: waits for the GPU to finish what was queued
  // and charges the wait to `field` (the work queued in processor-timed
  // phases before, which the GPU does in the background).
  static void ChargeGpuWait(double tomoReconstructionTimings::*field);
  tomoReconstructionPhase(const tomoReconstructionPhase&) = delete;
  tomoReconstructionPhase& operator=(const tomoReconstructionPhase&) = delete;

 private:
  tomoReconstructionTimings* Timings;
  double tomoReconstructionTimings::*Field;
  bool WaitForGpu;
  double Start = 0.0;
};

#endif
