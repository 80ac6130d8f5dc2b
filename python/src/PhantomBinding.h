#pragma once

#include <pybind11/pybind11.h>

namespace tomorecon::python {

// The scans of `tomorecon phantom`: exact projections of an analytic phantom
// and the phantom rasterised on the output grid, made by the same code.
class PhantomBinding {
 public:
  static void Bind(pybind11::module_& module);
};

}  // namespace tomorecon::python
