#include "ProjectionBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ArraySamples.h"
#include "DisplayCheck.h"
#include "GeometryBinding.h"
#include "MessageCollector.h"
#include "ProjectionJob.h"
#include "PythonErrors.h"
#include "StackArray.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

struct Request {
  Beam beam = Beam::Cone;
  std::array<double, 3> spacing{1.0, 1.0, 1.0}, origin{0.0, 0.0, 0.0};
  std::optional<std::vector<double>> fov;
  std::optional<int> columns, rows, projections;
  std::optional<double> noiseLevel;
  unsigned long long seed = 1;
};

py::tuple Project(const Request& r, py::array volumeArray, py::object geometry) {
  MessageCollector messages;
  const bool fan = r.beam == Beam::Fan;
  const ArraySamples volume(std::move(volumeArray), "project: the volume", fan ? 2 : 3, 3);
  const ScanGeometry scan = GeometryBinding::ScanOf(geometry, r.beam, "project");
  const std::array<int, 3> size{static_cast<int>(volume.Size()[0]), static_cast<int>(volume.Size()[1]),
                                static_cast<int>(volume.Size()[2])};
  std::array<double, 6> fov = ProjectionJob::VolumeFov(size, r.spacing, r.origin);
  if (r.fov) {
    if (r.fov->size() != 6 && !(fan && r.fov->size() == 4))
      throw ArgumentError(fan ? "project: fov takes (x0, x1, y0, y1) or (x0, x1, y0, y1, z0, z1)"
                              : "project: fov takes (x0, x1, y0, y1, z0, z1)");
    std::copy(r.fov->begin(), r.fov->end(), fov.begin());
  }
  const ReconstructionSetup s = AsArgumentError([&] {
    if (r.noiseLevel) ProjectionJob::RequireNoiseLevel(*r.noiseLevel, "project: noise_empty_level");
    try {
      return ProjectionJob::ScanSetup(scan, size, fov, r.columns, r.rows, r.projections);
    } catch (const Error& e) {
      throw ArgumentError(std::string("project: ") + e.what());
    }
  });
  DisplayCheck::Require();
  std::optional<SampleStack> projections;
  std::optional<std::string> failure;
  {
    py::gil_scoped_release released;
    try {
      const SampleView view = volume.View();
      std::vector<float> values(view.Count());
      for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(view.Value(i));
      projections = ProjectionJob::Project(s, values);
      if (r.noiseLevel) projections = ProjectionJob::PoissonCounts(*projections, *r.noiseLevel, r.seed);
    } catch (const Error& e) {
      failure = e.what();
    }
  }
  if (failure) throw Error(messages.Text(*failure));
  const int dims = projections->dims;
  const py::tuple spacing = StackArray::Triple(projections->spacing),
                  origin = StackArray::Triple(projections->origin);
  return py::make_tuple(StackArray::Of(std::move(*projections), dims), spacing, origin);
}

}  // namespace

void ProjectionBinding::Bind(py::module_& m) {
  m.def(
      "project",
      [](const std::string& beam, py::array volume, py::object geometry, std::array<double, 3> spacing,
         std::array<double, 3> origin, std::optional<std::vector<double>> fov, std::optional<int> columns,
         std::optional<int> rows, std::optional<int> projections, std::optional<double> noiseLevel,
         unsigned long long seed) {
        Request r;
        r.beam = beam == "fan" ? Beam::Fan : Beam::Cone;
        r.spacing = spacing;
        r.origin = origin;
        r.fov = std::move(fov);
        r.columns = columns;
        r.rows = rows;
        r.projections = projections;
        r.noiseLevel = noiseLevel;
        r.seed = seed;
        return Project(r, std::move(volume), std::move(geometry));
      },
      py::arg("beam"), py::arg("volume"), py::arg("geometry"), py::kw_only(), py::arg("spacing"),
      py::arg("origin"), py::arg("fov") = py::none(), py::arg("columns") = py::none(),
      py::arg("rows") = py::none(), py::arg("projections") = py::none(),
      py::arg("noise_empty_level") = py::none(), py::arg("seed") = 1,
      "(projections, spacing, origin): the simulated scan behind project().");
}

}  // namespace tomorecon::python
