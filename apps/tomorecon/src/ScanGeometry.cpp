#include "ScanGeometry.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "AtomicOutputFile.h"
#include "Error.h"
#include "NumberText.h"

namespace tomorecon {
namespace {

// The filters square lengths in single precision (the distance weights, the
// detector positions): a length must keep its square a normal float number.
constexpr double kSmallestLength = 1e-19;
// The square, 1e38, stays below the largest float, about 3.4e38.
constexpr double kLargestLength = 1e19;

// `key` and `flag` name the value as the geometry file and the command line spell it.
void RequireLength(double v, const char* what, const char* key, const char* flag) {
  const std::string name = std::string("geometry: ") + what;
  // Zero counts as not given, so it is tested first and gets the message that says where to supply
  // the value.
  if (v == 0.0) throw Error(name + " is missing or zero (\"" + key + "\" in the geometry file, or " + flag + ")");
  // Catches NaN as well as infinities and negative values, so the range test below sees only
  // positive finite numbers.
  if (!(std::isfinite(v) && v > 0.0)) throw Error(name + " must be a positive finite number, not " + NumberText(v));
  if (v < kSmallestLength || v > kLargestLength)
    throw Error(name + " (" + NumberText(v) + ") must lie between " + NumberText(kSmallestLength) + " and " +
                NumberText(kLargestLength) + ": the filters square lengths in single precision");
}

void RequireFinite(double v, const char* what) {
  if (!std::isfinite(v)) throw Error(std::string("geometry: ") + what + " must be a finite number, not " + NumberText(v));
}

}  // namespace

// These are the spellings FromJson accepts for "beam", so written files can be read back.
const char* BeamName(Beam beam) { return beam == Beam::Fan ? "fan" : "cone"; }

void ScanGeometry::Validate() const {
  RequireLength(sourceToCenter, "the source-to-centre distance", "source_to_center", "--source-to-center");
  RequireLength(sourceToDetector, "the source-to-detector distance", "source_to_detector", "--source-to-detector");
  RequireLength(detectorWidth, "the detector width", "detector_width", "--detector-width");
  // A fan beam's detector height is not checked at all.
  if (beam == Beam::Cone) RequireLength(detectorHeight, "the detector height", "detector_height", "--detector-height");
  // Equal distances are refused too.
  if (!(sourceToDetector > sourceToCenter)) {
    throw Error("geometry: the detector must lie beyond the rotation axis: the source-to-detector distance (" +
                NumberText(sourceToDetector) + ") must exceed the source-to-centre distance (" +
                NumberText(sourceToCenter) + ")");
  }
  // Angles and offsets may be zero or negative; they only have to be finite.
  RequireFinite(startAngle, "the start angle");
  RequireFinite(endAngle, "the end angle");
  RequireFinite(columnOffset, "the column offset");
  RequireFinite(rowOffset, "the row offset");
  // Only equality is refused: an end angle below the start angle passes.
  if (startAngle == endAngle) throw Error("geometry: the angular range is empty (start angle equals end angle)");
  // Two finite ends can still lie too far apart: from -1e308 to 1e308 the difference overflows
  // double.
  if (!std::isfinite(AngularRange()))
    throw Error("geometry: the angular range from " + NumberText(startAngle) + " to " + NumberText(endAngle) +
                " degrees is too large to compute");
}

ScanGeometry ScanGeometry::FromJson(const std::string& text, const std::string& name) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw Error(name + ": not valid JSON: " + e.what());
  }
  if (!j.is_object()) throw Error(name + ": the geometry must be a JSON object");
  static const std::set<std::string> known = {"beam", "source_to_center", "source_to_detector", "detector_width",
                                              "detector_height", "start_angle", "end_angle", "channel_offset",
                                              "column_offset", "row_offset"};
  for (const auto& item : j.items()) {
    if (!known.count(item.key())) throw Error(name + ": unknown geometry key '" + item.key() + "'");
  }
  ScanGeometry g;
  auto number = [&](const char* key, double& field) {
    if (!j.contains(key)) return;
    if (!j[key].is_number()) throw Error(name + ": '" + key + "' must be a number");
    field = j[key].get<double>();
  };
  if (j.contains("beam")) {
    if (!j["beam"].is_string()) throw Error(name + ": 'beam' must be \"fan\" or \"cone\"");
    const std::string b = j["beam"].get<std::string>();
    if (b == "fan")
      g.beam = Beam::Fan;
    else if (b == "cone")
      g.beam = Beam::Cone;
    else
      throw Error(name + ": 'beam' must be \"fan\" or \"cone\", not \"" + b + "\"");
  }
  number("source_to_center", g.sourceToCenter);
  number("source_to_detector", g.sourceToDetector);
  number("detector_width", g.detectorWidth);
  number("detector_height", g.detectorHeight);
  number("start_angle", g.startAngle);
  number("end_angle", g.endAngle);
  number("column_offset", g.columnOffset);
  number("row_offset", g.rowOffset);
  if (j.contains("channel_offset")) {
    if (!j["channel_offset"].is_number_integer()) throw Error(name + ": 'channel_offset' must be a whole number of channels");
    const auto v = j["channel_offset"].get<long long>();
    if (v < -1000000 || v > 1000000) throw Error(name + ": 'channel_offset' is out of range");
    g.channelOffset = static_cast<int>(v);
  }
  return g;
}

ScanGeometry ScanGeometry::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return FromJson(text.str(), path);
}

std::string ScanGeometry::ToJson() const {
  nlohmann::ordered_json j;
  j["beam"] = BeamName(beam);
  j["source_to_center"] = sourceToCenter;
  j["source_to_detector"] = sourceToDetector;
  j["detector_width"] = detectorWidth;
  if (beam == Beam::Cone) j["detector_height"] = detectorHeight;
  j["start_angle"] = startAngle;
  j["end_angle"] = endAngle;
  if (beam == Beam::Fan) {
    j["channel_offset"] = channelOffset;
  } else {
    j["column_offset"] = columnOffset;
    j["row_offset"] = rowOffset;
  }
  return j.dump(2) + "\n";
}

void ScanGeometry::Save(const std::string& path) const {
  AtomicOutputFile file(path);
  {
    std::ofstream out(file.TempPath(), std::ios::binary | std::ios::trunc);
    out << ToJson();
    out.flush();
    if (!out) throw Error(path + ": cannot write: " + std::strerror(errno));
  }
  file.Commit();
}

}  // namespace tomorecon
