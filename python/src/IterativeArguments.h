#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "ProgressSink.h"
#include "ReconstructionSetup.h"
#include "Reconstructor.h"
#include "SampleView.h"
#include "tomoIterativeReconstruction.h"

namespace tomorecon::python {

// What sirt(), sart(), cgls() and tv() add to the arguments of fbp() and
// fdk(): the method's settings and the start volume, taken from the dict the
// package's Python half checked, and the run that replaces the filter's.
class IterativeArguments {
 public:
  // Made with the GIL held.  `settings`: method, iterations, subsets,
  // relaxation, tv_weight, nonnegative, tolerance, start (None for zeros,
  // "fdk", or a float32 C-contiguous array).
  explicit IterativeArguments(const pybind11::dict& settings);
  const std::string& Who() const { return who_; }
  // The start is the beam's filter on the data, whose weights then apply.
  bool FilteredStart() const { return analyticStart_; }
  // ArgumentError for what the scan contradicts: more subsets than
  // projections, a start array not of the grid's shape.
  void Check(const ReconstructionSetup& setup) const;
  // Runs without the GIL: the start (zeros, the copy of the array, or the
  // beam's filter on the same samples, on the first tenth of the progress),
  // then the iterations.  The residuals go to `residuals`.
  ReconstructionResult Run(const ReconstructionSetup& setup, const SampleView& lineIntegrals,
                           ProgressSink& progress, std::vector<double>& residuals) const;

 private:
  std::string who_;
  tomoIterativeSettings settings_;
  bool analyticStart_ = false;
  std::optional<pybind11::array_t<float>> start_;
};

}  // namespace tomorecon::python
