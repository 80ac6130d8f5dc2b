#include <pybind11/pybind11.h>

#include "FileBinding.h"
#include "GeometryBinding.h"
#include "PhantomBinding.h"
#include "PictureBinding.h"
#include "ProjectionBinding.h"
#include "PythonErrors.h"
#include "ReconstructionBinding.h"

// The compiled half of the tomorecon package; the package's __init__ gives
// it its Python face (array layouts, progress bars, images with spacing).
PYBIND11_MODULE(_core, module) {
  module.doc() = "tomorecon's bindings of the reconstruction library and the tomorecon program's core.";
  tomorecon::python::RegisterErrors(module);
  tomorecon::python::GeometryBinding::Bind(module);
  tomorecon::python::ReconstructionBinding::Bind(module);
  tomorecon::python::PhantomBinding::Bind(module);
  tomorecon::python::FileBinding::Bind(module);
  tomorecon::python::PictureBinding::Bind(module);
  tomorecon::python::ProjectionBinding::Bind(module);
}
