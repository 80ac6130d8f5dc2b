#pragma once

#include <pybind11/pybind11.h>

namespace tomorecon::python {

// The reconstruction the Python fbp() and fdk() call: the command line's
// setup, checks and driver, on an array read in place, with the GIL released
// while the filter runs.
class ReconstructionBinding {
 public:
  static void Bind(pybind11::module_& module);
};

}  // namespace tomorecon::python
