#pragma once

#include <pybind11/pybind11.h>

namespace tomorecon::python {

// read() and write(): the command line's readers and writers (MetaImage,
// TIFF stacks, headerless raw), with the header's spacing and origin.
class FileBinding {
 public:
  static void Bind(pybind11::module_& module);
};

}  // namespace tomorecon::python
