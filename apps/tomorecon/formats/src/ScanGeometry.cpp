#include "ScanGeometry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <functional>
#include <set>
#include <vector>

#include "Error.h"
#include "GeometryFileText.h"
#include "NumberText.h"

namespace tomorecon {
namespace {

// The filters square lengths in single precision (the distance weights, the
// detector positions): a length must keep its square a normal float number.
constexpr double kSmallestLength = 1e-19;
constexpr double kLargestLength = 1e19;

// `key` and `flag` name the value as the geometry file and the command line spell it.
void RequireLength(double v, const char* what, const char* key, const char* flag) {
  const std::string name = std::string("geometry: ") + what;
  if (v == 0.0)
    throw Error(name + " is missing or zero (\"" + key + "\" in the geometry file, or " + flag + ")");
  if (!(std::isfinite(v) && v > 0.0))
    throw Error(name + " must be a positive finite number, not " + NumberText(v));
  if (v < kSmallestLength || v > kLargestLength)
    throw Error(name + " (" + NumberText(v) + ") must lie between " + NumberText(kSmallestLength) + " and " +
                NumberText(kLargestLength) + ": the filters square lengths in single precision");
}

// The per-projection lists a geometry file may hold, by key.
struct ListKey {
  const char* key;
  std::vector<double> ProjectionList::*list;
};
const ListKey kListKeys[] = {{"angles", &ProjectionList::angles},
                             {"source_to_center", &ProjectionList::sourceToCenter},
                             {"source_to_detector", &ProjectionList::sourceToDetector},
                             {"source_offset_x", &ProjectionList::sourceOffsetX},
                             {"source_offset_y", &ProjectionList::sourceOffsetY},
                             {"detector_offset_x", &ProjectionList::detectorOffsetX},
                             {"detector_offset_y", &ProjectionList::detectorOffsetY},
                             {"out_of_plane_angle", &ProjectionList::outOfPlaneAngle},
                             {"in_plane_angle", &ProjectionList::inPlaneAngle}};

// The numbers of a text file: whitespace, commas or line breaks apart; '#'
// starts a comment that runs to the end of the line.
std::vector<double> NumbersOfFile(const std::string& path, const std::string& key) {
  constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + " (\"" + key + "\"): cannot open: " + std::strerror(errno));
  std::vector<double> values;
  std::string line;
  std::size_t bytes = 0, lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    bytes += line.size() + 1;
    if (bytes > kMaxBytes) throw Error(path + ": too large for a list of projections");
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    for (char& c : line)
      if (c == ',' || c == '\t' || c == '\r') c = ' ';
    const char* p = line.c_str();
    while (*p) {
      while (*p == ' ') ++p;
      if (!*p) break;
      char* end = nullptr;
      const double v = std::strtod(p, &end);
      if (end == p || !std::isfinite(v))
        throw Error(path + " line " + std::to_string(lineNumber) + ": '" + std::string(p).substr(0, 30) +
                    "' is not a finite number");
      values.push_back(v);
      p = end;
    }
  }
  return values;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A list key's numbers: a JSON array of numbers (nested arrays flattened, for
// matrices) or a file name.
std::vector<double> ListValues(const nlohmann::json& value, const std::string& key, const std::string& name) {
  std::vector<double> out;
  if (value.is_string()) {
    std::string path = value.get<std::string>();
    if (!path.empty() && path[0] != '/') path = FolderOf(name) + path;
    return NumbersOfFile(path, key);
  }
  if (!value.is_array())
    throw Error(name + ": '" + key + "' must be a list of numbers or the name of a file of them");
  std::function<void(const nlohmann::json&)> flatten = [&](const nlohmann::json& v) {
    for (const nlohmann::json& item : v) {
      if (item.is_array())
        flatten(item);
      else if (item.is_number() && std::isfinite(item.get<double>()))
        out.push_back(item.get<double>());
      else
        throw Error(name + ": '" + key + "' holds something that is not a finite number");
    }
  };
  flatten(value);
  return out;
}

void RequireFinite(double v, const char* what) {
  if (!std::isfinite(v))
    throw Error(std::string("geometry: ") + what + " must be a finite number, not " + NumberText(v));
}

// The parser's message without its "[json.exception.parse_error.101] " code.
std::string ParserWords(const std::string& what) {
  if (what.rfind("[json.exception.", 0) != 0) return what;
  const auto end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace

const char* BeamName(Beam beam) { return beam == Beam::Fan ? "fan" : "cone"; }

void ScanGeometry::Validate() const {
  RequireLength(sourceToCenter, "the source-to-centre distance", "source_to_center", "--source-to-center");
  RequireLength(sourceToDetector, "the source-to-detector distance", "source_to_detector",
                "--source-to-detector");
  RequireLength(detectorWidth, "the detector width", "detector_width", "--detector-width");
  if (beam == Beam::Cone)
    RequireLength(detectorHeight, "the detector height", "detector_height", "--detector-height");
  if (!(sourceToDetector > sourceToCenter)) {
    throw Error(
        "geometry: the detector must lie beyond the rotation axis: the source-to-detector distance (" +
        NumberText(sourceToDetector) + ") must exceed the source-to-centre distance (" +
        NumberText(sourceToCenter) + ")");
  }
  RequireFinite(startAngle, "the start angle");
  RequireFinite(endAngle, "the end angle");
  RequireFinite(columnOffset, "the column offset");
  RequireFinite(rowOffset, "the row offset");
  if (startAngle == endAngle)
    throw Error("geometry: the angular range is empty (start angle equals end angle)");
  if (!std::isfinite(AngularRange()))
    throw Error("geometry: the angular range from " + NumberText(startAngle) + " to " + NumberText(endAngle) +
                " degrees is too large to compute");
}

ScanGeometry ScanGeometry::FromJson(const std::string& text, const std::string& name) {
  nlohmann::json j;
  // The parser keeps the last of repeated keys; a geometry that says two
  // things about one value is refused instead.
  std::vector<std::set<std::string>> keysPerObject;
  const auto refuseRepeatedKeys = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) keysPerObject.emplace_back();
    if (event == nlohmann::json::parse_event_t::object_end) keysPerObject.pop_back();
    if (event == nlohmann::json::parse_event_t::key &&
        !keysPerObject.back().insert(parsed.get<std::string>()).second)
      throw Error(name + ": the key '" + parsed.get<std::string>() + "' appears more than once");
    return true;
  };
  try {
    j = nlohmann::json::parse(text, refuseRepeatedKeys);
  } catch (const nlohmann::json::parse_error& e) {
    throw Error(name + ": not valid JSON: " + ParserWords(e.what()));
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond double's range (1e400): the parser says "number overflow parsing '1e400'".
    const std::string what = e.what();
    const auto open = what.find("parsing '"), close = what.rfind('\'');
    const std::string number =
        open != std::string::npos && close > open + 9 ? what.substr(open + 9, close - open - 9) : "";
    throw Error(name + ": the number " + (number.empty() ? std::string() : number + " ") +
                "is out of range (beyond 1.8e308, the largest a double holds)");
  } catch (const nlohmann::json::exception& e) {
    throw Error(name + ": not a usable JSON geometry: " + ParserWords(e.what()));
  }
  if (!j.is_object()) throw Error(name + ": the geometry must be a JSON object");
  static const std::set<std::string> known = {"beam",
                                              "source_to_center",
                                              "source_to_detector",
                                              "detector_width",
                                              "detector_height",
                                              "start_angle",
                                              "end_angle",
                                              "channel_offset",
                                              "column_offset",
                                              "row_offset",
                                              "angles",
                                              "source_offset_x",
                                              "source_offset_y",
                                              "detector_offset_x",
                                              "detector_offset_y",
                                              "out_of_plane_angle",
                                              "in_plane_angle",
                                              "matrices"};
  for (const auto& item : j.items()) {
    if (!known.count(item.key()) && !ScanOptionChoice::JsonKeys().count(item.key()))
      throw Error(name + ": unknown geometry key '" + item.key() + "'");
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
  // Lists inline; the angles also as a file's name.
  for (const ListKey& k : kListKeys) {
    if (!j.contains(k.key)) continue;
    const bool file = j[k.key].is_string() && std::string(k.key) == "angles";
    if (!j[k.key].is_array() && !file) {
      if (std::string(k.key) == "angles")
        throw Error(name + ": 'angles' must be a list of numbers or a file's name");
      continue;
    }
    g.perProjection.*k.list = ListValues(j[k.key], k.key, name);
    j.erase(k.key);
  }
  if (j.contains("matrices")) {
    const std::vector<double> m = ListValues(j["matrices"], "matrices", name);
    if (m.empty() || m.size() % 12 != 0)
      throw Error(name + ": 'matrices' must hold 12 numbers (3 x 4) per projection, not " +
                  std::to_string(m.size()));
    for (std::size_t i = 0; i < m.size(); i += 12) {
      std::array<double, 12> one;
      std::copy(m.begin() + static_cast<long>(i), m.begin() + static_cast<long>(i + 12), one.begin());
      g.perProjection.matrices.push_back(one);
    }
  }
  const ProjectionList& lists = g.perProjection;
  const bool anyList = std::any_of(std::begin(kListKeys), std::end(kListKeys),
                                   [&](const ListKey& k) { return !(lists.*k.list).empty(); });
  if (!lists.matrices.empty() && anyList)
    throw Error(name + ": 'matrices' give every projection's geometry; leave out the per-projection lists");
  if (anyList && lists.angles.empty())
    throw Error(name + ": per-projection lists need 'angles', one per projection");
  for (const ListKey& k : kListKeys) {
    const std::size_t n = (lists.*k.list).size();
    if (n != 0 && n != lists.angles.size())
      throw Error(name + ": '" + k.key + "' holds " + std::to_string(n) + " values for " +
                  std::to_string(lists.angles.size()) + " angles");
  }
  if (!lists.Empty() && g.beam == Beam::Fan) {
    // A fan-beam projection has an angle, a detector offset and a source offset along the detector.
    for (const ListKey& k : kListKeys) {
      const std::string key = k.key;
      if (!(lists.*k.list).empty() && key != "angles" && key != "detector_offset_x" &&
          key != "source_offset_x")
        throw Error(name + ": '" + key +
                    "' is for cone-beam scans; a fan-beam scan takes per projection 'angles', "
                    "'detector_offset_x' and 'source_offset_x'");
    }
    if (!lists.matrices.empty()) throw Error(name + ": 'matrices' are for cone-beam scans");
  }
  // A list's mean stands for the distance where one value is needed.
  auto meanOf = [](const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  if (!lists.sourceToCenter.empty()) g.sourceToCenter = meanOf(lists.sourceToCenter);
  if (!lists.sourceToDetector.empty()) g.sourceToDetector = meanOf(lists.sourceToDetector);
  number("source_to_center", g.sourceToCenter);
  number("source_to_detector", g.sourceToDetector);
  number("detector_width", g.detectorWidth);
  number("detector_height", g.detectorHeight);
  number("start_angle", g.startAngle);
  number("end_angle", g.endAngle);
  number("column_offset", g.columnOffset);
  number("row_offset", g.rowOffset);
  if (j.contains("channel_offset")) {
    const nlohmann::json& offset = j["channel_offset"];
    if (!offset.is_number_integer())
      throw Error(name + ": 'channel_offset' must be a whole number of channels");
    // Range-checked in the parser's own type: a large unsigned value must not wrap to a negative one.
    const bool inRange = offset.is_number_unsigned() ? offset.get<std::uint64_t>() <= 1000000u
                                                     : offset.get<std::int64_t>() >= -1000000 &&
                                                           offset.get<std::int64_t>() <= 1000000;
    if (!inRange) throw Error(name + ": 'channel_offset' is out of range");
    g.channelOffset = static_cast<int>(offset.get<std::int64_t>());
  }
  g.options.ReadJson(j, name);
  return g;
}

std::string ScanGeometry::LoadText(const std::string& path) {
  // A geometry is a few hundred bytes; a device such as /dev/zero would never end.
  constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  return GeometryFileText::Read(path, kMaxBytes, "a geometry file");
}

ScanGeometry ScanGeometry::Load(const std::string& path) { return FromJson(LoadText(path), path); }

std::string ScanGeometry::ToJson(bool complete) const {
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
  const ProjectionList& lists = perProjection;
  for (const ListKey& k : kListKeys)
    if (!(lists.*k.list).empty()) j[k.key] = lists.*k.list;
  if (!lists.matrices.empty()) {
    nlohmann::ordered_json m = nlohmann::ordered_json::array();
    for (const auto& one : lists.matrices)
      m.push_back({{one[0], one[1], one[2], one[3]},
                   {one[4], one[5], one[6], one[7]},
                   {one[8], one[9], one[10], one[11]}});
    j["matrices"] = m;
  }
  options.WriteJson(j, complete);
  return j.dump(2) + "\n";
}

void ScanGeometry::Save(AtomicOutputFile& file) const {
  const std::string text = ToJson();
  file.Write(text.data(), text.size());
}

void ScanGeometry::Save(const std::string& path) const {
  AtomicOutputFile file(path);
  Save(file);
  file.Commit();
}

}  // namespace tomorecon
