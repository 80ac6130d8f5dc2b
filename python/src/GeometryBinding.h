#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "ScanGeometry.h"

namespace tomorecon::python {

// FanBeamGeometry and ConeBeamGeometry: a ScanGeometry of one beam whose
// attributes, keyword arguments and repr are the keys the geometry file
// writes for that beam, in the file's order, each set and checked by the
// file's own rules.  A key the file gains is an attribute at once.
class GeometryBinding {
 public:
  static void Bind(pybind11::module_& module);

  // The scan geometry of `object` for a run of `beam`: a geometry object of
  // that beam, or the path of a JSON geometry file.  `who` names the call in
  // messages.
  static ScanGeometry ScanOf(pybind11::handle object, Beam beam, const std::string& who);
  // The geometry object of the scan's beam.
  static pybind11::object Wrap(const ScanGeometry& scan);
};

}  // namespace tomorecon::python
