#include "GeometryBinding.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PythonErrors.h"
#include "ReconstructionSetup.h"
#include "RtkGeometryFile.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

// The beam is a template parameter so that fan and cone become distinct C++ types, which pybind11
// needs to register two Python classes over the same data. `scan.beam` must equal B.
template <Beam B>
struct BeamGeometry {
  ScanGeometry scan;
};
using FanBeamGeometry = BeamGeometry<Beam::Fan>;
using ConeBeamGeometry = BeamGeometry<Beam::Cone>;

const char* ClassName(Beam beam) { return beam == Beam::Fan ? "FanBeamGeometry" : "ConeBeamGeometry"; }

// Every key, the scan options at their defaults included.
nlohmann::ordered_json Json(const ScanGeometry& scan) {
  return nlohmann::ordered_json::parse(scan.ToJson(true));
}

// The keys the geometry file holds for a beam, in its order.
const std::vector<std::string>& Keys(Beam beam) {
  // The names are read off a default geometry's JSON rather than listed by hand, once per beam.
  // "beam" is left out because the class already fixes it.
  static const auto keysOf = [](Beam b) {
    ScanGeometry g;
    g.beam = b;
    std::vector<std::string> keys;
    const nlohmann::ordered_json j = Json(g);
    for (const auto& item : j.items())
      if (item.key() != "beam") keys.push_back(item.key());
    return keys;
  };
  static const std::vector<std::string> fan = keysOf(Beam::Fan), cone = keysOf(Beam::Cone);
  return beam == Beam::Fan ? fan : cone;
}

// Cone beam: the per-projection keys, each a sequence (a numpy array or a
// list) of one value per projection, or for "matrices" P x 3 x 4.
const std::vector<std::string>& ListKeys() {
  static const std::vector<std::string> keys = {
      "angles",          "source_to_center",  "source_to_detector", "source_offset_x",
      "source_offset_y", "detector_offset_x", "detector_offset_y",  "out_of_plane_angle",
      "in_plane_angle",  "matrices"};
  return keys;
}

bool IsListKey(Beam beam, const std::string& key) {
  if (beam != Beam::Cone) return false;
  for (const std::string& k : ListKeys())
    if (k == key) return true;
  return false;
}

bool IsKeyOfFile(Beam beam, const std::string& key) {
  for (const std::string& k : Keys(beam))
    if (k == key) return true;
  return false;
}

bool IsKey(Beam beam, const std::string& key) { return IsKeyOfFile(beam, key) || IsListKey(beam, key); }

// A sequence of numbers (nested for matrices) as the geometry file holds it.
nlohmann::ordered_json ListValue(py::handle value, const std::string& key) {
  const py::object list = py::module_::import("numpy").attr("asarray")(value, "float64").attr("tolist")();
  std::function<nlohmann::ordered_json(py::handle)> convert = [&](py::handle v) -> nlohmann::ordered_json {
    if (py::isinstance<py::list>(v)) {
      nlohmann::ordered_json a = nlohmann::ordered_json::array();
      for (py::handle item : v) a.push_back(convert(item));
      return a;
    }
    const double x = v.cast<double>();
    if (!std::isfinite(x))
      throw ArgumentError("ConeBeamGeometry: '" + key + "' holds a value that is not finite");
    return x;
  };
  if (!py::isinstance<py::list>(list))
    throw ArgumentError("ConeBeamGeometry: '" + key + "' must be a sequence, one value per projection");
  return convert(list);
}

// A Python value as the geometry file would hold it.
nlohmann::ordered_json JsonValue(py::handle value, Beam beam, const std::string& key) {
  const std::string where = std::string(ClassName(beam)) + ": '" + key + "'";
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (PyIndex_Check(value.ptr())) {
    try {
      return py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
    } catch (const py::cast_error&) {
      throw ArgumentError(where + " is out of range");
    }
  }
  if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
    const double v = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    if (!std::isfinite(v))
      throw ArgumentError(where + " must be a finite number, not " + py::repr(value).cast<std::string>());
    return v;
  }
  throw py::type_error(where + " must be a number, not " + py::repr(value).cast<std::string>());
}

py::object PythonValue(const nlohmann::ordered_json& v) {
  // A per-projection list: a numpy array.
  if (v.is_array())
    return py::module_::import("numpy").attr("array")(py::module_::import("json").attr("loads")(v.dump()));
  if (v.is_boolean()) return py::bool_(v.get<bool>());
  if (v.is_number_integer()) return py::int_(v.get<long long>());
  if (v.is_number()) return py::float_(v.get<double>());
  if (v.is_string()) return py::str(v.get<std::string>());
  return py::none();
}

// The file's rules applied to `text`; a text without "beam" is taken to be
// of `beam`, one with the other beam is refused.
ScanGeometry FromText(const std::string& text, const std::string& name, std::optional<Beam> beam) {
  ScanGeometry g = AsArgumentError([&] { return ScanGeometry::FromJson(text, name); });
  if (beam) {
    const bool named = nlohmann::json::parse(text).contains("beam");
    if (!named) g.beam = *beam;
    if (g.beam != *beam)
      throw ArgumentError(name + ": the geometry is for a " + BeamName(g.beam) + "-beam scan, not " +
                          BeamName(*beam) + " beam");
  }
  return g;
}

ScanGeometry WithValues(const ScanGeometry& start, Beam beam, const py::dict& given) {
  nlohmann::ordered_json j = Json(start);
  // source_offsets and detector_offsets: P x 2 arrays of (x, y).
  py::dict values;
  for (const auto& item : given) {
    const std::string key = py::str(item.first);
    if (beam == Beam::Cone && (key == "source_offsets" || key == "detector_offsets") &&
        !item.second.is_none()) {
      const py::object a = py::module_::import("numpy").attr("asarray")(item.second, "float64");
      if (a.attr("ndim").cast<int>() != 2 || a.attr("shape").cast<py::tuple>()[1].cast<int>() != 2)
        throw ArgumentError("ConeBeamGeometry: '" + key + "' must be P x 2, an (x, y) per projection");
      const std::string stem = key == "source_offsets" ? "source_offset_" : "detector_offset_";
      values[py::str(stem + "x")] = a[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 0)];
      values[py::str(stem + "y")] = a[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 1)];
      continue;
    }
    values[item.first] = item.second;
  }
  for (const auto& item : values) {
    const std::string key = py::str(item.first);
    if (!IsKey(beam, key))
      throw py::type_error(std::string(ClassName(beam)) + "() got an unexpected keyword argument '" + key +
                           "'");
    if (item.second.is_none()) continue;
    const bool sequence = !py::isinstance<py::str>(item.second) && py::hasattr(item.second, "__len__");
    if (IsListKey(beam, key) && sequence)
      j[key] = ListValue(item.second, key);
    else
      j[key] = JsonValue(item.second, beam, key);
  }
  return FromText(j.dump(), ClassName(beam), beam);
}

ScanGeometry Load(const std::string& path, std::optional<Beam> beam) {
  // The command line's reader: it says why a file cannot be read, and never waits on a pipe without a writer.
  const std::string text = AsArgumentError([&] {
    // A writer of the pipe may be another Python thread.
    py::gil_scoped_release unlocked;
    return ScanGeometry::LoadText(path);
  });
  return FromText(text, path, beam);
}

std::string Repr(const ScanGeometry& scan) {
  const nlohmann::ordered_json j = Json(scan);
  std::string text = std::string(ClassName(scan.beam)) + "(";
  bool first = true;
  for (const std::string& key : Keys(scan.beam)) {
    text += (first ? "" : ", ") + key + "=" + py::repr(PythonValue(j[key])).cast<std::string>();
    first = false;
  }
  return text + ")";
}

template <Beam B>
void BindBeam(py::module_& m, const char* doc) {
  using G = BeamGeometry<B>;
  py::class_<G> cls(m, ClassName(B), doc);
  cls.def(py::init([](const py::kwargs& values) {
            ScanGeometry start;
            start.beam = B;
            return G{WithValues(start, B, values)};
          }),
          "Keyword arguments named as the geometry file's keys; the others keep their defaults.");
  for (const std::string& key : Keys(B)) {
    cls.def_property(
        key.c_str(), [key](const G& g) { return PythonValue(Json(g.scan)[key]); },
        [key](G& g, py::object value) {
          py::dict one;
          one[py::str(key)] = value;
          g.scan = WithValues(g.scan, B, one);
        });
  }
  if constexpr (B == Beam::Cone) {
    for (const std::string& key : ListKeys()) {
      if (IsKeyOfFile(B, key)) continue;
      cls.def_property_readonly(key.c_str(), [key](const G& g) -> py::object {
        const nlohmann::ordered_json j = nlohmann::ordered_json::parse(g.scan.ToJson());
        if (!j.contains(key) || !j[key].is_array()) return py::none();
        return py::module_::import("numpy").attr("array")(
            py::module_::import("json").attr("loads")(j[key].dump()));
      });
    }
    cls.def_static(
        "from_matrices",
        [](py::object matrices, int columns, int rows, const py::kwargs& more) {
          py::dict values;
          for (const auto& item : more) values[item.first] = item.second;
          values["matrices"] = matrices;
          ScanGeometry start;
          start.beam = B;
          ReconstructionSetup s;
          s.geometry = WithValues(start, B, values);
          if (columns < 1 || rows < 1)
            throw ArgumentError("from_matrices: columns and rows must be at least 1");
          s.detectorColumns = columns;
          s.detectorRows = rows;
          s.projections = static_cast<int>(s.geometry.perProjection.Count());
          AsArgumentError([&] { s.TakeNominalCircle(); });
          return G{s.geometry};
        },
        py::arg("matrices"), py::arg("columns"), py::arg("rows"),
        "A scan given by projection matrices, P x 3 x 4 (rows first: (x, y, z, 1) to (c w, r w, w), c and r "
        "the "
        "detector column and row from pixel centres, w the depth from the source), for a detector of columns "
        "x "
        "rows.  The sources are the matrices' centres; the distances, detector size and offsets are those of "
        "the "
        "circle that stands for the orbit, the detector placed at detector_width / columns pitch if given, "
        "otherwise through the isocentre.  Other keywords as the constructor's.");
  }
  cls.def_static(
         "from_json", [](const std::string& text) { return G{FromText(text, ClassName(B), B)}; },
         py::arg("text"), "The geometry in a JSON text with the geometry file's keys.")
      .def_static(
          "load", [](const std::filesystem::path& path) { return G{Load(path.string(), B)}; },
          py::arg("path"), "The geometry in a JSON geometry file (as tomorecon phantom writes it).")
      .def(
          "to_json", [](const G& g) { return g.scan.ToJson(); }, "The geometry file's text.")
      .def(
          "save", [](const G& g, const std::filesystem::path& path) { g.scan.Save(path.string()); },
          py::arg("path"), "Writes the geometry file.")
      .def(
          "keys", [](const G&) { return Keys(B); }, "The attribute names, in the geometry file's order.")
      .def("__repr__", [](const G& g) { return Repr(g.scan); })
      .def("__eq__",
           [](const G& a, py::object b) -> py::object {
             if (!py::isinstance<G>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(a.scan.ToJson() == b.cast<const G&>().scan.ToJson());
           })
      .def(py::pickle([](const G& g) { return g.scan.ToJson(); },
                      [](const std::string& text) { return G{FromText(text, ClassName(B), B)}; }));
  cls.attr("__hash__") = py::none();
  cls.attr("__module__") = "tomorecon";
}

}  // namespace

void GeometryBinding::Bind(py::module_& m) {
  BindBeam<Beam::Fan>(m,
                      "Fan-beam scan geometry: one detector row per slice, circular orbit, flat detector.  "
                      "Lengths in the data's unit, angles in degrees.");
  BindBeam<Beam::Cone>(m,
                       "Cone-beam scan geometry: flat 2-D detector, circular orbit.  Lengths in the data's "
                       "unit, angles in degrees.");
  m.def(
      "rtk_geometry",
      [](const std::filesystem::path& path, int columns, int rows, long long projections,
         std::vector<double> pitch, std::vector<double> origin) {
        return AsArgumentError([&] {
          if (pitch.size() < 2 || origin.size() < 2)
            throw ArgumentError("from_rtk: the projections' spacing and origin need an x and a y value");
          const RtkCircularOrbit orbit = RtkGeometryFile::Load(path.string());
          if (static_cast<long long>(orbit.gantryAngles.size()) != projections) {
            throw ArgumentError(path.string() + " describes " + std::to_string(orbit.gantryAngles.size()) +
                                " projections, the array holds " + std::to_string(projections));
          }
          DetectorPlacement header;
          header.given = true;
          header.pitch = {pitch[0], pitch[1]};
          header.origin = {origin[0], origin[1]};
          return Wrap(RtkGeometryFile::ToScanGeometry(orbit, columns, rows, header));
        });
      },
      py::arg("path"), py::arg("columns"), py::arg("rows"), py::arg("projections"), py::arg("pitch"),
      py::arg("origin"), "The ConeBeamGeometry of an RTK geometry file for projections placed as given.");
  m.def(
      "load_geometry",
      [](const std::filesystem::path& path) { return Wrap(Load(path.string(), std::nullopt)); },
      py::arg("path"),
      "The FanBeamGeometry or ConeBeamGeometry of a JSON geometry file, by its \"beam\" key.");
}

ScanGeometry GeometryBinding::ScanOf(py::handle object, Beam beam, const std::string& who) {
  if (py::isinstance<FanBeamGeometry>(object) || py::isinstance<ConeBeamGeometry>(object)) {
    const ScanGeometry g = py::isinstance<FanBeamGeometry>(object)
                               ? object.cast<const FanBeamGeometry&>().scan
                               : object.cast<const ConeBeamGeometry&>().scan;
    if (g.beam != beam)
      throw ArgumentError(who + " needs a " + ClassName(beam) + ", not a " + ClassName(g.beam));
    return g;
  }
  if (py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__")) {
    const py::object path = py::module_::import("os").attr("fspath")(object);
    return Load(path.cast<std::string>(), beam);
  }
  throw py::type_error(who + ": the geometry must be a " + ClassName(beam) +
                       " or a geometry file's path, not " + py::repr(object).cast<std::string>());
}

// The Python object gets its own copy of `scan`, in the class its beam selects.
py::object GeometryBinding::Wrap(const ScanGeometry& scan) {
  if (scan.beam == Beam::Fan) return py::cast(FanBeamGeometry{scan});
  return py::cast(ConeBeamGeometry{scan});
}

}  // namespace tomorecon::python
