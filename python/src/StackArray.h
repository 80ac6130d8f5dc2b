#pragma once

#include <pybind11/numpy.h>

#include "SampleStack.h"

namespace tomorecon::python {

// Hands a stack to Python as a numpy array without copying it: the array owns
// the stack.  Axes (z, y, x), or (y, x) for `dims` 2 (a stack of one image).
class StackArray {
 public:
  static pybind11::array Of(SampleStack&& stack, int dims);
  // spacing or origin as a tuple in x, y, z order.
  static pybind11::tuple Triple(const std::array<double, 3>& values);
};

}  // namespace tomorecon::python
