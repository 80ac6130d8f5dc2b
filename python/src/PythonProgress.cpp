#include "PythonProgress.h"

#include <algorithm>
#include <utility>

namespace py = pybind11;

namespace tomorecon::python {

PythonProgress::PythonProgress(py::object callable) : callable_(std::move(callable)) {}

PythonProgress::~PythonProgress() = default;

void PythonProgress::Update(long long value, long long range) {
  if (stopped_ || range <= 0) return;
  // The filters' running totals may end a little above their range or below it.
  const double percent =
      std::clamp(100.0 * static_cast<double>(value) / static_cast<double>(range), 0.0, 100.0);
  Report(percent);
}

void PythonProgress::Finish() {
  if (!stopped_ && shown_ < 100.0) Report(100.0);
}

void PythonProgress::Report(double percent) {
  py::gil_scoped_acquire gil;
  try {
    // shown_ starts at -1, so a first 0.0 is still reported; repeated or lower values skip the
    // callable but not the signal check below.
    if (!callable_.is_none() && percent > shown_) {
      shown_ = percent;
      callable_(percent);
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  } catch (py::error_already_set& e) {
    stopped_ = std::make_unique<py::error_already_set>(std::move(e));
  }
}

void PythonProgress::Rethrow() {
  if (!stopped_) return;
  py::error_already_set error = std::move(*stopped_);
  stopped_.reset();
  throw error;
}

}  // namespace tomorecon::python
