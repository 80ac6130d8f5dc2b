#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "ProgressSink.h"

namespace tomorecon::python {

// Progress of a reconstruction that runs with the GIL released.  After every
// group or slice it takes the GIL for a moment, hands the callable (if any)
// the percentage done (a float, never lower than the last one, 100.0 exactly
// once at the end) and lets Python handle pending signals.  When the callable
// raises, or a signal handler does (Ctrl-C: KeyboardInterrupt), the run is
// asked to stop and the exception is kept for Rethrow().
//
// Made, destroyed and rethrown with the GIL held; Update, Finish and Abandon
// are called without it.
class PythonProgress : public ProgressSink {
 public:
  explicit PythonProgress(pybind11::object callable);
  ~PythonProgress() override;

  void Update(long long value, long long range) override;
  void Finish() override;
  void Abandon() override {}
  bool StopRequested() const override { return stopped_ != nullptr; }

  // Raises the exception that stopped the run, if there is one.
  void Rethrow();

 private:
  void Report(double percent);

  pybind11::object callable_;
  double shown_ = -1.0;
  std::unique_ptr<pybind11::error_already_set> stopped_;
};

}  // namespace tomorecon::python
