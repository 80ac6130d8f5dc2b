#ifndef tomoFFTWPlan_h
#define tomoFFTWPlan_h

#include <fftw3.h>

// Owner of one single-precision FFTW plan.  Move-only, with an empty state:
// the factories return an empty handle when FFTW gives no plan, and a null
// plan is a failure the caller must report, never something to execute.
// Plans are created and destroyed under tomoFFTWPlanner's lock; each factory
// states the thread count it plans for, so that no plan inherits the count a
// previous planner call left in FFTW's global state.
class tomoFFTWPlan {
 public:
  tomoFFTWPlan() = default;
  ~tomoFFTWPlan();

  tomoFFTWPlan(const tomoFFTWPlan&) = delete;
  tomoFFTWPlan& operator=(const tomoFFTWPlan&) = delete;
  tomoFFTWPlan(tomoFFTWPlan&& other) noexcept;
  tomoFFTWPlan& operator=(tomoFFTWPlan&& other) noexcept;

  // One real-to-complex transform of length n (writes n/2 + 1 bins).
  static tomoFFTWPlan RealToComplex(int n, float* in, fftwf_complex* out, unsigned flags = FFTW_ESTIMATE);

  // One complex transform of length n; sign FFTW_FORWARD or FFTW_BACKWARD.
  static tomoFFTWPlan Complex(int n, fftwf_complex* in, fftwf_complex* out, int sign,
                              unsigned flags = FFTW_ESTIMATE);

  // count real-to-complex transforms of length n, contiguous rows: input row r
  // at in + r * inDistance, output row r at out + r * outDistance.
  static tomoFFTWPlan RealToComplexBatch(int n, int count, float* in, int inDistance, fftwf_complex* out,
                                         int outDistance, int threads, unsigned flags = FFTW_ESTIMATE);

  // The inverse batch: count complex-to-real transforms of length n.
  static tomoFFTWPlan ComplexToRealBatch(int n, int count, fftwf_complex* in, int inDistance, float* out,
                                         int outDistance, int threads, unsigned flags = FFTW_ESTIMATE);

  explicit operator bool() const { return Plan != nullptr; }

  // Runs the plan on the arrays it was made for.  Must not be called on an
  // empty handle.
  void Execute() const { fftwf_execute(Plan); }

 private:
  explicit tomoFFTWPlan(fftwf_plan plan) : Plan(plan) {}
  void _release();

  fftwf_plan Plan = nullptr;
};

#endif
