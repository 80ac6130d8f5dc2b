#include "tomoFFTWPlan.h"

#include "tomoFFTWPlanner.h"

#include <utility>

namespace {
// Called with the planner lock held.
void PlanWithThreads(int threads) {
  if (tomoFFTWPlanner::ThreadsAvailable()) fftwf_plan_with_nthreads(threads < 1 ? 1 : threads);
}
}  // namespace

tomoFFTWPlan::~tomoFFTWPlan() { _release(); }

tomoFFTWPlan::tomoFFTWPlan(tomoFFTWPlan&& other) noexcept : Plan(std::exchange(other.Plan, nullptr)) {}

tomoFFTWPlan& tomoFFTWPlan::operator=(tomoFFTWPlan&& other) noexcept {
  if (this != &other) {
    _release();
    Plan = std::exchange(other.Plan, nullptr);
  }
  return *this;
}

void tomoFFTWPlan::_release() {
  if (!Plan) return;
  auto lock = tomoFFTWPlanner::Lock();
  fftwf_destroy_plan(Plan);
  Plan = nullptr;
}

tomoFFTWPlan tomoFFTWPlan::RealToComplex(int n, float* in, fftwf_complex* out, unsigned flags) {
  if (n < 1 || !in || !out) return tomoFFTWPlan();
  auto lock = tomoFFTWPlanner::Lock();
  PlanWithThreads(1);
  return tomoFFTWPlan(fftwf_plan_dft_r2c_1d(n, in, out, flags));
}

tomoFFTWPlan tomoFFTWPlan::Complex(int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags) {
  if (n < 1 || !in || !out) return tomoFFTWPlan();
  auto lock = tomoFFTWPlanner::Lock();
  PlanWithThreads(1);
  return tomoFFTWPlan(fftwf_plan_dft_1d(n, in, out, sign, flags));
}

tomoFFTWPlan tomoFFTWPlan::RealToComplexBatch(int n, int count, float* in, int inDistance, fftwf_complex* out,
                                              int outDistance, int threads, unsigned flags) {
  if (n < 1 || count < 1 || !in || !out) return tomoFFTWPlan();
  auto lock = tomoFFTWPlanner::Lock();
  PlanWithThreads(threads);
  int length[1] = {n};
  return tomoFFTWPlan(fftwf_plan_many_dft_r2c(1, length, count, in, nullptr, 1, inDistance, out, nullptr, 1,
                                              outDistance, flags));
}

tomoFFTWPlan tomoFFTWPlan::ComplexToRealBatch(int n, int count, fftwf_complex* in, int inDistance, float* out,
                                              int outDistance, int threads, unsigned flags) {
  if (n < 1 || count < 1 || !in || !out) return tomoFFTWPlan();
  auto lock = tomoFFTWPlanner::Lock();
  PlanWithThreads(threads);
  int length[1] = {n};
  return tomoFFTWPlan(fftwf_plan_many_dft_c2r(1, length, count, in, nullptr, 1, inDistance, out, nullptr, 1,
                                              outDistance, flags));
}
