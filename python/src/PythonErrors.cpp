/*
 * Creates the package's two Python exception classes and installs the translator that maps thrown
 * C++ errors onto them. The pointers are static so that the translator, a lambda without captures,
 * can still reach them after this function returns. Exceptions of other types leave the lambda and
 * go on to pybind11's remaining translators.
 */
#include "PythonErrors.h"

namespace py = pybind11;

namespace tomorecon::python {

void RegisterErrors(py::module_& module) {
  // Kept for the life of the interpreter, as the module keeps the classes.
  static PyObject* error = nullptr;
  static PyObject* argumentError = nullptr;
  error = PyErr_NewExceptionWithDoc("tomorecon.Error",
                                    "A reconstruction, phantom or file operation failed; the text is the "
                                    "library's or the program's message.",
                                    PyExc_RuntimeError, nullptr);
  if (error == nullptr) throw py::error_already_set();
  py::object bases = py::make_tuple(py::handle(error), py::handle(PyExc_ValueError));
  argumentError = PyErr_NewExceptionWithDoc("tomorecon.ArgumentError",
                                            "An argument was refused (a shape, a geometry, a value); also a "
                                            "ValueError.",
                                            bases.ptr(), nullptr);
  if (argumentError == nullptr) throw py::error_already_set();
  module.attr("Error") = py::handle(error);
  module.attr("ArgumentError") = py::handle(argumentError);

  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const ArgumentError& e) {
      // Caught before Error, its base class, whose handler would otherwise take it too and lose
      // the ValueError.
      PyErr_SetString(argumentError, e.what());
    } catch (const Error& e) {
      PyErr_SetString(error, e.what());
    }
  });
}

}  // namespace tomorecon::python
