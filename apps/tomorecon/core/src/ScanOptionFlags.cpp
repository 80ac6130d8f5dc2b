#include "ScanOptionFlags.h"

#include "Error.h"
#include "tomoRampWindow.h"

namespace tomorecon {

void ScanOptionFlags::Add(CLI::App& c) {
  shortScanOption_ =
      c.add_option("--short-scan", shortScan_,
                   "auto: Parker's short-scan weights when the angular range is below a full turn "
                   "(it must be at least 180 degrees plus the fan angle); off: none")
          ->check(CLI::IsMember({"auto", "off"}))
          ->capture_default_str();
  offsetDetectorOption_ =
      c.add_option("--offset-detector", offsetDetector_,
                   "auto: redundancy weights for a detector shifted off the central ray, "
                   "so that the field of view reaches as far as its farther edge sees; off: none")
          ->check(CLI::IsMember({"auto", "off"}))
          ->capture_default_str();
  allowOption_ =
      c.add_flag("--allow-short-range", allowShortRange_,
                 "reconstruct a short scan below 180 degrees plus the fan angle instead of refusing it "
                 "(lines never measured stay missing)");
  rampOption_ = c.add_option("--ramp", ramp_, "ramp window: " + tomoRampWindowNames())->capture_default_str();
  cutoffOption_ =
      c.add_option("--cutoff", cutoff_, "ramp cut-off as a fraction of the Nyquist frequency, 0 < C <= 1")
          ->capture_default_str();
}

void ScanOptionFlags::Apply(ScanOptionChoice& options) const {
  if (shortScanOption_ && shortScanOption_->count() > 0) options.shortScan = shortScan_ == "auto";
  if (offsetDetectorOption_ && offsetDetectorOption_->count() > 0)
    options.offsetDetector = offsetDetector_ == "auto";
  if (allowOption_ && allowOption_->count() > 0) options.allowShortRange = allowShortRange_;
  if (rampOption_ && rampOption_->count() > 0) options.ramp = ramp_;
  if (cutoffOption_ && cutoffOption_->count() > 0) options.cutoff = cutoff_;
}

tomoScanOptions LibraryScanOptions(const ScanOptionChoice& choice) {
  tomoScanOptions options;
  options.ShortScanWeighting = choice.shortScan;
  options.OffsetDetectorWeighting = choice.offsetDetector;
  options.ReconstructShortRange = choice.allowShortRange;
  if (!tomoRampWindowFromName(choice.ramp, options.RampWindow))
    throw Error("unknown ramp window '" + choice.ramp + "' (the windows are " + tomoRampWindowNames() + ")");
  options.RampCutoff = choice.cutoff;
  const std::string problem = tomoCheckRampCutoff(choice.cutoff);
  if (!problem.empty()) throw Error(problem);
  return options;
}

}  // namespace tomorecon
