#pragma once

#include <pybind11/numpy.h>

#include <optional>

#include "ElementType.h"

namespace tomorecon::python {

// The numpy dtypes of the element types the filters and files take.
class NumpyTypes {
 public:
  // The element type of a native-order dtype; nullopt for any other dtype.
  static std::optional<ElementType> ElementTypeOf(const pybind11::dtype& dtype);
  static pybind11::dtype DtypeOf(ElementType type);
};

}  // namespace tomorecon::python
