#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "ScanOptionChoice.h"
#include "tomoScanOptions.h"

namespace tomorecon {

// The flags of the weights and the ramp window: --short-scan, --offset-detector,
// --allow-short-range, --ramp and --cutoff.  Each given flag overrides what
// the geometry file says.
class ScanOptionFlags {
 public:
  void Add(CLI::App& command);
  void Apply(ScanOptionChoice& options) const;

 private:
  std::string shortScan_ = "auto";
  std::string offsetDetector_ = "auto";
  std::string ramp_ = "ram-lak";
  double cutoff_ = 1.0;
  bool allowShortRange_ = false;
  CLI::Option *shortScanOption_ = nullptr, *offsetDetectorOption_ = nullptr, *rampOption_ = nullptr,
              *cutoffOption_ = nullptr, *allowOption_ = nullptr;
};

// The library's settings for a choice.  Throws Error for a ramp window the
// library does not know and a cut-off outside (0, 1].
tomoScanOptions LibraryScanOptions(const ScanOptionChoice& choice);

}  // namespace tomorecon
