#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "FlatDarkCorrection.h"
#include "ReconstructionPart.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SampleView.h"

namespace tomorecon {

// The samples of a scan made ready for the filters, one way for every caller
// (the command line, the Python package): counts corrected with a flat and a
// dark field, or samples the filters cannot use (NaN, infinities, line
// integrals whose filtering overflows single precision) refused or, when
// asked, repaired from their row neighbours and then counts converted to
// line integrals against the empty scan.  The samples are read in place and
// copied only when they must change.
class PreparedSamples {
 public:
  struct Options {
    bool intensity = false;
    double emptyLevel = 0.0;                   // I0 when there is no empty scan
    std::optional<SampleView> emptyScan;       // one frame, or one value per sample
    const FlatDarkCorrection* flat = nullptr;  // the data are counts against these fields
    bool repairUnusable = false;
    std::string name;                                 // leads a refusal (the input's name)
    std::string repairOption = "--repair-nonfinite";  // named in a refusal
    // The data are this part of the scan (a distributed run's rank): they are
    // corrected with the part's rows of the flat field, a one-frame empty
    // scan holds the part's rows, and a refused sample is named by its place
    // in the whole scan.
    const ReconstructionPart* part = nullptr;
  };

  // `owned`, when given, is the stack `data` views: it is repaired in place
  // rather than copied, and emptied once converted samples replace it.
  // Throws Error for unusable samples not to be repaired, and for empty scans
  // or counts the conversion refuses.
  PreparedSamples(const ReconstructionSetup& setup, const SampleView& data, const Options& options,
                  SampleStack* owned = nullptr);
  // The view may point into this object.
  PreparedSamples(const PreparedSamples&) = delete;
  PreparedSamples& operator=(const PreparedSamples&) = delete;

  // What the filter reads; valid while this object and the data live.
  SampleView View() const { return *view_; }
  // The unusable samples that were replaced.
  std::size_t Repaired() const { return repaired_; }
  // The prepared samples as a stack: the converted or repaired copy, else `owned`.
  SampleStack Take(SampleStack&& owned);

  // The checks after a flat-field correction, for line integrals made
  // elsewhere (frame by frame as they are read): unusable line integrals
  // refused or repaired in place, and data that are not counts of the flat
  // refused.  Returns the number repaired.
  static std::size_t CheckFlatCorrected(SampleStack& lineIntegrals, const ReconstructionSetup& setup,
                                        const Options& options);

 private:
  std::optional<SampleStack> changed_;
  std::optional<SampleView> view_;
  std::size_t repaired_ = 0;
};

}  // namespace tomorecon
