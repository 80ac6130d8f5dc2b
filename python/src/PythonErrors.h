#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "Error.h"

namespace tomorecon::python {

// A call the package refuses because of its arguments (a shape, a geometry, a
// value): raised in Python as tomorecon.ArgumentError, which is both a
// tomorecon.Error and a ValueError.  Every other tomorecon::Error becomes a
// plain tomorecon.Error.
class ArgumentError : public Error {
 public:
  using Error::Error;
};

// Creates tomorecon.Error and tomorecon.ArgumentError in `module` and
// translates the C++ errors into them.
void RegisterErrors(pybind11::module_& module);

// Runs `step`, turning the Error it throws into an ArgumentError: for the
// steps that only check and convert what the caller gave.
template <class Step>
auto AsArgumentError(Step&& step) -> decltype(step()) {
  try {
    return std::forward<Step>(step)();
  } catch (const ArgumentError&) {
    throw;
  } catch (const Error& e) {
    throw ArgumentError(e.what());
  }
}

}  // namespace tomorecon::python
