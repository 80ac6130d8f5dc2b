#include "PictureBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ArraySamples.h"
#include "PlanePicture.h"
#include "PythonErrors.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

py::tuple PlanePictureOf(py::array volume, const std::array<int, 3>& voxel,
                         const std::vector<std::string>& planes, std::optional<std::array<double, 2>> window,
                         std::optional<std::string> path) {
  const ArraySamples samples(std::move(volume), "the volume", 3, 3);
  if (samples.View().Type() != ElementType::Float32)
    throw ArgumentError("picture: the volume must be float32");
  std::string names;
  for (const std::string& p : planes) names += (names.empty() ? "" : ",") + p;
  std::optional<PictureWindow> shown;
  if (window) {
    if (!((*window)[1] > (*window)[0]))
      throw ArgumentError("picture: window must be (lo, hi) with hi above lo");
    shown = PictureWindow{(*window)[0], (*window)[1]};
  }
  const auto size = samples.Size();
  SampleStack stack(ElementType::Float32, size[0], size[1], size[2]);
  std::memcpy(stack.Bytes(), samples.View().Bytes(), stack.ByteSize());
  const PlanePicture picture = AsArgumentError(
      [&] { return PlanePicture(stack, voxel, PlanePicture::ParsePlanes(names, "picture: planes"), shown); });
  if (path) picture.Write(*path);
  py::array_t<std::uint8_t> pixels({picture.Height(), picture.Width()});
  std::memcpy(pixels.mutable_data(), picture.Pixels().data(), picture.Pixels().size());
  return py::make_tuple(pixels, py::make_tuple(picture.Window().lo, picture.Window().hi), picture.Captions(),
                        picture.PanelLeft(), picture.TextLeft());
}

}  // namespace

void PictureBinding::Bind(py::module_& m) {
  m.def("plane_picture", &PlanePictureOf, py::arg("volume"), py::arg("voxel"), py::arg("planes"),
        py::arg("window") = py::none(), py::arg("path") = py::none(),
        "(pixels, (lo, hi), captions, panel lefts, text left): the picture of `tomorecon view`, written to "
        "path "
        "as PNG when given.");
}

}  // namespace tomorecon::python
