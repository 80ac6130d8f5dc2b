#ifndef tomoScanOptionSettings_h
#define tomoScanOptionSettings_h

#include "tomoScanOptions.h"

// The scan-option setters the four filters share.  Settings are checked when
// the filter runs: a bad one makes the run fail with its reason and leaves no
// output.
class tomoScanOptionSettings {
 public:
  // Parker's short-scan weights for an angular range below a full turn; off by
  // default.  A range below 180 degrees plus the fan angle is refused unless
  // SetReconstructShortRange(true).
  void SetShortScanWeighting(bool on) { ScanOptions.ShortScanWeighting = on; }
  bool GetShortScanWeighting() const { return ScanOptions.ShortScanWeighting; }

  // Redundancy weights for a detector shifted off the central ray, so that the
  // field of view grows to what the farther detector edge sees; off by
  // default.  A detector that does not reach the rotation axis is refused.
  void SetOffsetDetectorWeighting(bool on) { ScanOptions.OffsetDetectorWeighting = on; }
  bool GetOffsetDetectorWeighting() const { return ScanOptions.OffsetDetectorWeighting; }

  void SetReconstructShortRange(bool on) { ScanOptions.ReconstructShortRange = on; }
  bool GetReconstructShortRange() const { return ScanOptions.ReconstructShortRange; }

  // The ramp window and its cut-off (a fraction of the Nyquist frequency,
  // 0 < cutoff <= 1).  The default, Hamming over the whole band, is the
  // filters' classic kernel.
  void SetRampWindow(tomoRampWindow window, double cutoff = 1.0) {
    ScanOptions.RampWindow = window;
    ScanOptions.RampCutoff = cutoff;
    ScanOptions.UnknownRampWindow.clear();
  }
  // By name ("ram-lak", "shepp-logan", "cosine", "hamming", "hann").  An
  // unknown name returns false and makes the next run fail with the list of
  // names.
  bool SetRampWindow(const char* name, double cutoff = 1.0) {
    tomoRampWindow window = ScanOptions.RampWindow;
    const std::string text = name ? name : "";
    if (!tomoRampWindowFromName(text, window)) {
      ScanOptions.UnknownRampWindow = text.empty() ? std::string("(none)") : text;
      ScanOptions.RampCutoff = cutoff;
      return false;
    }
    SetRampWindow(window, cutoff);
    return true;
  }
  tomoRampWindow GetRampWindow() const { return ScanOptions.RampWindow; }
  double GetRampCutoff() const { return ScanOptions.RampCutoff; }

  const tomoScanOptions& GetScanOptions() const { return ScanOptions; }
  void SetScanOptions(const tomoScanOptions& options) { ScanOptions = options; }

 protected:
  tomoScanOptions ScanOptions;
};

#endif
