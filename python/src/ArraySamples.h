#pragma once

#include <pybind11/numpy.h>

#include <array>
#include <string>

#include "SampleView.h"

namespace tomorecon::python {

// A numpy array handed to the package, read in place by the core: its last
// axis is x (fastest), then y, then z.  The Python layer has already made any
// other layout C-contiguous, aligned and native once; this checks that it did,
// and that the dtype is one the filters take.  The array is kept alive as
// long as this object.
class ArraySamples {
 public:
  // `what` names the array in messages ("projections"); it must have
  // `minDims` to `maxDims` axes, none of them empty.
  ArraySamples(pybind11::array array, const std::string& what, int minDims, int maxDims);

  int Dimensions() const { return static_cast<int>(array_.ndim()); }
  // Sizes along x, y and z; 1 for the axes the array does not have.
  std::array<long long, 3> Size() const { return size_; }
  SampleView View() const;
  const void* Address() const { return array_.data(); }

 private:
  pybind11::array array_;
  ElementType type_ = ElementType::Float32;
  std::array<long long, 3> size_{1, 1, 1};
};

}  // namespace tomorecon::python
