#pragma once

#include <pybind11/pybind11.h>

namespace tomorecon::python {

// plane_picture(): the tomorecon view command's picture of a volume's planes.
class PictureBinding {
 public:
  static void Bind(pybind11::module_& module);
};

}  // namespace tomorecon::python
