#include "ScanOptionChoice.h"

#include <nlohmann/json.hpp>

#include "Error.h"

namespace tomorecon {

const char* AutoOrOff(bool on) { return on ? "auto" : "off"; }

bool ScanOptionChoice::IsDefault() const {
  const ScanOptionChoice defaults;
  return shortScan == defaults.shortScan && offsetDetector == defaults.offsetDetector &&
         allowShortRange == defaults.allowShortRange && ramp == defaults.ramp && cutoff == defaults.cutoff;
}

const std::set<std::string>& ScanOptionChoice::JsonKeys() {
  static const std::set<std::string> keys = {"short_scan", "offset_detector", "allow_short_range", "ramp",
                                             "cutoff"};
  return keys;
}

void ScanOptionChoice::ReadJson(const nlohmann::json& j, const std::string& name) {
  auto autoOrOff = [&](const char* key, bool& field) {
    if (!j.contains(key)) return;
    const std::string value = j[key].is_string() ? j[key].get<std::string>() : std::string();
    if (value != "auto" && value != "off") throw Error(name + ": '" + key + "' must be \"auto\" or \"off\"");
    field = value == "auto";
  };
  autoOrOff("short_scan", shortScan);
  autoOrOff("offset_detector", offsetDetector);
  if (j.contains("allow_short_range")) {
    if (!j["allow_short_range"].is_boolean())
      throw Error(name + ": 'allow_short_range' must be true or false");
    allowShortRange = j["allow_short_range"].get<bool>();
  }
  if (j.contains("ramp")) {
    if (!j["ramp"].is_string()) throw Error(name + ": 'ramp' must be the name of a ramp window");
    ramp = j["ramp"].get<std::string>();
  }
  if (j.contains("cutoff")) {
    if (!j["cutoff"].is_number()) throw Error(name + ": 'cutoff' must be a number");
    cutoff = j["cutoff"].get<double>();
  }
}

void ScanOptionChoice::WriteJson(nlohmann::ordered_json& j, bool defaultsToo) const {
  const ScanOptionChoice defaults;
  if (defaultsToo || shortScan != defaults.shortScan) j["short_scan"] = AutoOrOff(shortScan);
  if (defaultsToo || offsetDetector != defaults.offsetDetector)
    j["offset_detector"] = AutoOrOff(offsetDetector);
  if (defaultsToo || allowShortRange != defaults.allowShortRange) j["allow_short_range"] = allowShortRange;
  if (defaultsToo || ramp != defaults.ramp) j["ramp"] = ramp;
  if (defaultsToo || cutoff != defaults.cutoff) j["cutoff"] = cutoff;
}

}  // namespace tomorecon
