#pragma once

#include <nlohmann/json_fwd.hpp>

#include <set>
#include <string>

namespace tomorecon {

// How a reconstruction weights and filters the projections beyond the
// geometry itself.  A geometry file may carry these beside the scan
// ("short_scan", "offset_detector", "allow_short_range", "ramp", "cutoff");
// the command-line flags override it.
struct ScanOptionChoice {
  // "auto": Parker's short-scan weights when the angular range is below a
  // full turn; "off": none.
  bool shortScan = true;
  // "auto": redundancy weights for a detector shifted off the central ray,
  // whose field of view grows to the farther edge's radius; "off": none.
  bool offsetDetector = true;
  // Reconstruct a short scan below 180 degrees plus the fan angle instead of
  // refusing it.
  bool allowShortRange = false;
  // The ramp window by name (ram-lak, shepp-logan, cosine, hamming, hann) and
  // its cut-off as a fraction of Nyquist; checked against the library's list
  // when the reconstruction is set up.
  std::string ramp = "ram-lak";
  double cutoff = 1.0;

  bool IsDefault() const;

  static const std::set<std::string>& JsonKeys();
  // Takes the keys above from a geometry file's object; wrong types and values
  // other than "auto" and "off" are errors naming `name`.
  void ReadJson(const nlohmann::json& object, const std::string& name);
  // Writes the keys whose value differs from the default, or all of them.
  void WriteJson(nlohmann::ordered_json& object, bool defaultsToo = false) const;
};

// "auto" or "off", as the flags and the geometry file spell it.
const char* AutoOrOff(bool on);

}  // namespace tomorecon
