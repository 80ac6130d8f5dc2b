#include "PhantomBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "GeometryBinding.h"
#include "GridArguments.h"
#include "PhantomJob.h"
#include "PhantomScan.h"
#include "PythonErrors.h"
#include "StackArray.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

// Carries only C++ values, so it can be used while the GIL is released; the Python geometry object
// travels separately. An empty optional means the caller gave nothing.
struct Request {
  std::optional<std::string> beam;
  std::string shape = "shepp-logan";
  std::optional<int> columns, rows, projections;
  int slices = 1;
  double radius = 1.0, value = 1.0, pointRadius = 0.0, attenuation = 1.0;
  std::optional<std::vector<double>> point;
  std::optional<double> intensity;
  std::optional<std::vector<long long>> size;
  std::optional<std::vector<double>> fov;
  bool truth = true;
};

Beam BeamOf(const std::optional<std::string>& name, py::handle geometry) {
  if (name && *name != "fan" && *name != "cone")
    throw ArgumentError("phantom: beam must be \"fan\" or \"cone\", not \"" + *name + "\"");
  const Beam asked = name && *name == "cone" ? Beam::Cone : Beam::Fan;
  if (geometry.is_none()) return asked;
  const std::string cls = py::type::handle_of(geometry).attr("__name__").cast<std::string>();
  // A path is read as the beam asked for (fan unless said otherwise).
  if (cls != "ConeBeamGeometry" && cls != "FanBeamGeometry") return asked;
  const Beam given = cls == "ConeBeamGeometry" ? Beam::Cone : Beam::Fan;
  if (name && asked != given)
    throw ArgumentError("phantom: beam=\"" + *name + "\" does not match the " + cls);
  return given;
}

py::tuple Phantom(const Request& r, py::object geometry) {
  const Beam beam = BeamOf(r.beam, geometry);
  PhantomChoice spec;
  ReconstructionSetup s;
  if (geometry.is_none()) {
    s.geometry.beam = beam;
  } else {
    s.geometry = GeometryBinding::ScanOf(geometry, beam, "phantom");
  }
  AsArgumentError([&] {
    spec.shape = PhantomChoice::ParseShape(r.shape);
    spec.radius = r.radius;
    spec.value = r.value;
    spec.pointRadius = r.pointRadius;
    spec.attenuation = r.attenuation;
    if (r.point) {
      if (r.point->size() < 2 || r.point->size() > 3)
        throw ArgumentError("phantom: point takes (x, y) or (x, y, z)");
      for (std::size_t i = 0; i < r.point->size(); ++i) spec.point[i] = (*r.point)[i];
    }
    if (r.intensity) PhantomJob::RequireCountsLevel(*r.intensity);
    s = PhantomJob::ScanSetup(s.geometry, r.radius, r.columns, r.rows, r.projections, r.slices);
    GridArguments::Apply(s, r.size, r.fov);
    PhantomJob::Validate(s);
  });

  std::optional<SampleStack> projections, truth;
  {
    py::gil_scoped_release released;
    projections = PhantomScan::Project(spec, s);
    if (r.intensity) projections = PhantomJob::ToCounts(*projections, *r.intensity);
    if (r.truth) truth = PhantomScan::Truth(spec, s);
  }
  const int projectionDims = projections->dims;
  py::object truthArray = py::none();
  if (truth) {
    const int dims = beam == Beam::Fan ? projectionDims : 3;
    const py::tuple spacing = StackArray::Triple(truth->spacing), origin = StackArray::Triple(truth->origin);
    truthArray = py::make_tuple(StackArray::Of(std::move(*truth), dims), spacing, origin);
  }
  return py::make_tuple(StackArray::Of(std::move(*projections), projectionDims), truthArray,
                        GeometryBinding::Wrap(s.geometry));
}

}  // namespace

void PhantomBinding::Bind(py::module_& m) {
  m.def(
      "phantom",
      [](py::object geometry, std::optional<std::string> beam, std::string shape, std::optional<int> columns,
         std::optional<int> rows, std::optional<int> projections, int slices, double radius, double value,
         std::optional<std::vector<double>> point, double pointRadius, double attenuation,
         std::optional<double> intensity, std::optional<std::vector<long long>> size,
         std::optional<std::vector<double>> fov, bool truth) {
        Request r;
        r.beam = std::move(beam);
        r.shape = std::move(shape);
        r.columns = columns;
        r.rows = rows;
        r.projections = projections;
        r.slices = slices;
        r.radius = radius;
        r.value = value;
        r.point = std::move(point);
        r.pointRadius = pointRadius;
        r.attenuation = attenuation;
        r.intensity = intensity;
        r.size = std::move(size);
        r.fov = std::move(fov);
        r.truth = truth;
        return Phantom(r, std::move(geometry));
      },
      py::arg("geometry") = py::none(), py::kw_only(), py::arg("beam") = py::none(),
      py::arg("shape") = "shepp-logan", py::arg("columns") = py::none(), py::arg("rows") = py::none(),
      py::arg("projections") = py::none(), py::arg("slices") = 1, py::arg("radius") = 1.0,
      py::arg("value") = 1.0, py::arg("point") = py::none(), py::arg("point_radius") = 0.0,
      py::arg("attenuation") = 1.0, py::arg("intensity") = py::none(), py::arg("size") = py::none(),
      py::arg("fov") = py::none(), py::arg("truth") = true,
      "(projections, (truth, spacing, origin) or None, geometry): the scan behind phantom().");
}

}  // namespace tomorecon::python
