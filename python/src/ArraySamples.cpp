#include "ArraySamples.h"

#include <limits>

#include "NumpyTypes.h"
#include "PythonErrors.h"

namespace py = pybind11;

namespace tomorecon::python {

ArraySamples::ArraySamples(py::array array, const std::string& what, int minDims, int maxDims)
    : array_(std::move(array)) {
  const int dims = static_cast<int>(array_.ndim());
  if (dims < minDims || dims > maxDims) {
    throw ArgumentError(what + " must have " +
                        (minDims == maxDims ? std::to_string(minDims)
                                            : std::to_string(minDims) + " or " + std::to_string(maxDims)) +
                        " axes, not " + std::to_string(dims));
  }
  const auto type = NumpyTypes::ElementTypeOf(array_.dtype());
  if (!type) {
    throw ArgumentError(what + ": the dtype is " + py::str(array_.dtype()).cast<std::string>() +
                        "; the filters take " + ElementTypeNames() + " in the machine's byte order");
  }
  type_ = *type;
  const int flags = array_.flags();
  constexpr int wanted = py::array::c_style | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  if ((flags & wanted) != wanted) throw ArgumentError(what + " must be C-contiguous and aligned");
  for (int axis = 0; axis < dims; ++axis) {
    const long long n = static_cast<long long>(array_.shape(dims - 1 - axis));
    if (n < 1 || n > std::numeric_limits<int>::max())
      throw ArgumentError(what + ": unusable size " + std::to_string(n) + " along axis " +
                          std::to_string(dims - 1 - axis));
    size_[axis] = n;
  }
}

SampleView ArraySamples::View() const {
  // The casts cannot overflow, since the constructor bounds each size by the int maximum.
  return SampleView(array_.data(), type_, static_cast<int>(size_[0]), static_cast<int>(size_[1]),
                    static_cast<int>(size_[2]), Dimensions() == 2 ? 2 : 3);
}

}  // namespace tomorecon::python
