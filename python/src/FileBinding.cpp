#include "FileBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ArraySamples.h"
#include "PythonErrors.h"
#include "StackArray.h"
#include "StackFiles.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

std::optional<RawLayout> Layout(const std::optional<std::vector<long long>>& size, const std::string& type,
                                const std::string& byteOrder, long long headerBytes) {
  if (!size) return std::nullopt;
  if (size->size() < 2 || size->size() > 3)
    throw ArgumentError("read: raw_size takes (NX, NY) or (NX, NY, NZ)");
  RawLayout layout;
  layout.nx = (*size)[0];
  layout.ny = (*size)[1];
  layout.nz = size->size() == 3 ? (*size)[2] : 1;
  const auto parsed = ParseElementType(type);
  if (!parsed)
    throw ArgumentError("read: unsupported raw_type \"" + type + "\" (" + ElementTypeNames() + ")");
  layout.type = *parsed;
  if (byteOrder != "little" && byteOrder != "big")
    throw ArgumentError("read: raw_byte_order must be \"little\" or \"big\", not \"" + byteOrder + "\"");
  layout.bigEndian = byteOrder == "big";
  if (headerBytes < 0) throw ArgumentError("read: raw_header_bytes must not be negative");
  layout.headerBytes = static_cast<std::uint64_t>(headerBytes);
  return layout;
}

py::tuple Read(const std::string& path, const std::optional<RawLayout>& raw) {
  std::optional<SampleStack> stack;
  {
    py::gil_scoped_release released;
    stack = StackFiles::Read(path, raw);
  }
  // dims, spacing and origin are taken out first, because the stack is moved from below and the
  // arguments of make_tuple have no fixed order of evaluation.
  const int dims = stack->dims;
  const py::tuple spacing = StackArray::Triple(stack->spacing), origin = StackArray::Triple(stack->origin);
  return py::make_tuple(StackArray::Of(std::move(*stack), dims), spacing, origin);
}

// Fills a missing z with `third`: spacing (0.5, 0.5) becomes (0.5, 0.5, 1.0), while an origin gets
// 0.0.
std::array<double, 3> Triple(const std::vector<double>& values, double third, const char* what) {
  if (values.size() < 2 || values.size() > 3)
    throw ArgumentError(std::string("write: ") + what + " takes (x, y) or (x, y, z)");
  return {values[0], values[1], values.size() == 3 ? values[2] : third};
}

void Write(const std::string& path, py::array array, const std::vector<double>& spacing,
           const std::vector<double>& origin, const std::string& comment) {
  const ArraySamples samples(std::move(array), "the image", 2, 3);
  SampleStack stack;
  AsArgumentError([&] {
    StackFiles::CheckWritable(path);
    const auto size = samples.Size();
    stack = SampleStack(samples.View().Type(), size[0], size[1], size[2]);
    stack.spacing = Triple(spacing, 1.0, "spacing");
    stack.origin = Triple(origin, 0.0, "origin");
  });
  stack.dims = samples.Dimensions();
  // Copied before the GIL is released, so changes made to the array after that do not reach the
  // file. Type and sizes come from `samples`, so both sides hold the same number of bytes.
  std::memcpy(stack.Bytes(), samples.View().Bytes(), stack.ByteSize());
  // Declared after `samples`, hence destroyed before it: the GIL is held again when the array's
  // reference is dropped.
  py::gil_scoped_release released;
  StackFiles::Write(path, stack, comment);
}

}  // namespace

void FileBinding::Bind(py::module_& m) {
  m.def(
      "read",
      [](const std::string& path, std::optional<std::vector<long long>> rawSize, const std::string& rawType,
         const std::string& rawByteOrder, long long rawHeaderBytes) {
        return Read(path, Layout(rawSize, rawType, rawByteOrder, rawHeaderBytes));
      },
      py::arg("path"), py::kw_only(), py::arg("raw_size") = py::none(), py::arg("raw_type") = "float32",
      py::arg("raw_byte_order") = "little", py::arg("raw_header_bytes") = 0,
      "(array, spacing, origin) of an image file.");
  m.def("write", &Write, py::arg("path"), py::arg("array"), py::kw_only(), py::arg("spacing"),
        py::arg("origin"), py::arg("comment") = "",
        "Writes an image file, MetaImage or TIFF by the name's extension.");
}

}  // namespace tomorecon::python
