#pragma once

#include <pybind11/pybind11.h>

namespace tomorecon::python {

// The simulated scan behind project(): the command line's ProjectionJob on a
// volume array read in place, with the GIL released while it runs.
class ProjectionBinding {
 public:
  static void Bind(pybind11::module_& module);
};

}  // namespace tomorecon::python
