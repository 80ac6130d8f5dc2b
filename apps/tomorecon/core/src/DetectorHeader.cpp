#include "DetectorHeader.h"

#include <cmath>
#include <sstream>

#include "Error.h"

namespace tomorecon {
namespace {

// Written with 17 digits, a pitch reads back to well within this.
constexpr double kRelativeTolerance = 1e-6;

std::string Text(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// The central ray's offset from the detector's centre, in pixels, from the header's placement
// (0 - x, not -x: a centred detector is 0 columns off, not -0).
double OffsetOf(double origin, double pitch, int count) {
  return 0.0 - (origin + 0.5 * (count - 1) * pitch) / pitch;
}

// `isSize`: a width or height, which the geometry's own check refuses when not positive.
void Take(double fromHeader, bool given, double& field, double tolerance, bool isSize,
          const std::string& what, const std::string& header, const std::string& name) {
  if (!given) {
    field = fromHeader;
    return;
  }
  // An unusable value is the geometry's own fault, which its check names better.
  if (!std::isfinite(field) || (isSize && field <= 0.0)) return;
  if (std::abs(field - fromHeader) > tolerance) {
    throw Error(name + ": the header's " + header + " gives " + what + " " + Text(fromHeader) +
                ", the geometry says " + Text(field) +
                "; leave it out of the geometry or correct one of them");
  }
}

}  // namespace

void DetectorHeader::Place(const ReconstructionSetup& s, SampleStack& projections) {
  const ScanGeometry& g = s.geometry;
  const double du = g.detectorWidth / s.detectorColumns;
  if (s.beam() == Beam::Fan) {
    projections.spacing = {du, 1.0, 1.0};
    projections.origin = {(0.5 - g.channelOffset - 0.5 * s.detectorColumns) * du, 0.0, 0.0};
    return;
  }
  const double dv = g.detectorHeight / s.detectorRows;
  projections.spacing = {du, dv, 1.0};
  projections.origin = {(0.5 - g.columnOffset - 0.5 * s.detectorColumns) * du,
                        (0.5 - g.rowOffset - 0.5 * s.detectorRows) * dv, 0.0};
}

void DetectorHeader::Apply(const DetectorPlacement& h, const DetectorGiven& given, ReconstructionSetup& s,
                           const std::string& name) {
  if (!h.given) return;
  ScanGeometry& g = s.geometry;
  if (!(h.pitch[0] > 0.0 && std::isfinite(h.pitch[0])) ||
      (s.beam() == Beam::Cone && !(h.pitch[1] > 0.0 && std::isfinite(h.pitch[1]))))
    throw Error(name + ": the header's ElementSpacing must be positive to give the detector pitch");
  const int nu = s.detectorColumns;
  const double width = nu * h.pitch[0];
  Take(width, given.width, g.detectorWidth, kRelativeTolerance * width, true, "a detector width of",
       "ElementSpacing", name);
  if (s.beam() == Beam::Fan) {
    const double k = OffsetOf(h.origin[0], h.pitch[0], nu);
    const double whole = std::round(k);
    if (std::abs(k - whole) > 1e-6)
      throw Error(name + ": the header's Offset puts the central ray " + Text(k) +
                  " channels off the centre; the fan-beam filters shift by whole channels only");
    double channels = g.channelOffset;
    Take(whole, given.channelOffset, channels, 0.0, false, "a channel offset of", "Offset", name);
    g.channelOffset = static_cast<int>(channels);
    return;
  }
  const int nv = s.detectorRows;
  const double height = nv * h.pitch[1];
  Take(height, given.height, g.detectorHeight, kRelativeTolerance * height, true, "a detector height of",
       "ElementSpacing", name);
  Take(OffsetOf(h.origin[0], h.pitch[0], nu), given.columnOffset, g.columnOffset, 1e-6, false,
       "a column offset of", "Offset", name);
  Take(OffsetOf(h.origin[1], h.pitch[1], nv), given.rowOffset, g.rowOffset, 1e-6, false, "a row offset of",
       "Offset", name);
}

}  // namespace tomorecon
