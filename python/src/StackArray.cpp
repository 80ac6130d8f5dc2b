/*
 * Moves a stack to the heap and wraps its samples as a numpy array whose capsule deletes the stack
 * once the last reference is gone.
 */
#include "StackArray.h"

#include <memory>
#include <vector>

#include "NumpyTypes.h"

namespace py = pybind11;

namespace tomorecon::python {

py::array StackArray::Of(SampleStack&& stack, int dims) {
  auto owned = std::make_unique<SampleStack>(std::move(stack));
  const SampleStack& s = *owned;
  const py::ssize_t item = static_cast<py::ssize_t>(Info(s.Type()).size);
  std::vector<py::ssize_t> shape{s.Nz(), s.Ny(), s.Nx()};
  std::vector<py::ssize_t> strides{item * s.Nx() * s.Ny(), item * s.Nx(), item};
  if (dims == 2 && s.Nz() == 1) {
    shape.erase(shape.begin());
    strides.erase(strides.begin());
  }
  const void* data = s.Bytes();
  const py::dtype dtype = NumpyTypes::DtypeOf(s.Type());
  py::capsule owner(owned.get(), [](void* p) { delete static_cast<SampleStack*>(p); });
  // Released only after the capsule exists, so the stack is freed even if making the capsule
  // throws; s stays valid, as the object does not move.
  owned.release();
  return py::array(dtype, shape, strides, data, owner);
}

py::tuple StackArray::Triple(const std::array<double, 3>& v) { return py::make_tuple(v[0], v[1], v[2]); }

}  // namespace tomorecon::python
