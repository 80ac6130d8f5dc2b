#pragma once

#include <cstddef>
#include <string>

#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "SampleView.h"

namespace tomorecon {

// What one pass over the samples found that the filters cannot use.
struct UnusableSamples {
  std::size_t count = 0;
  std::size_t first = 0;  // index of the first one, x fastest
  double firstValue = 0.0;
};

// Samples that would turn the reconstruction into NaN: NaN and infinities,
// and line integrals so large that the FFT of one detector row overflows
// single precision (its zero-frequency bin sums the whole padded row).
// Integer samples are always usable.
class SampleCheck {
 public:
  // `limit` is the largest usable magnitude; infinity admits every finite value.
  static UnusableSamples Find(const SampleView& data, double limit);
  // Replaces every unusable sample by linear interpolation between the
  // nearest usable samples of its detector row, by the nearest usable one
  // beyond a row's last, and by 0 in a row without any.
  static void Repair(SampleStack& data, double limit);
  // The largest line integral the filters of `setup` can take: the float
  // range over the FFT length of one row.
  static double LineIntegralLimit(const ReconstructionSetup& setup);
  // Where sample `index` lies, in the beam's words: "slice s, projection p,
  // channel j" or "projection p, row r, column c".
  static std::string Position(const ReconstructionSetup& setup, std::size_t index);
  // The refusal: how many, what, where the first one is, and `repairOption`
  // (the option that asks for Repair).
  static std::string Describe(const UnusableSamples& found, double limit, const ReconstructionSetup& setup,
                              const std::string& repairOption = "--repair-nonfinite");
};

}  // namespace tomorecon
