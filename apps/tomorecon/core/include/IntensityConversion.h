#pragma once

#include <optional>

#include "SampleStack.h"
#include "SampleView.h"

namespace tomorecon {

// Turns detector intensities into line integrals p = ln(I0 / I) on the
// processor.  I0 is either one level for every detector element, or an empty
// scan read from a file: one frame (a detector row for fan beam, a projection
// image for cone beam) used for every frame of the data, or one value per
// sample.  An intensity at or below zero (a dead pixel, full absorption) is
// taken as 1e-6 I0, a finite line integral of about 13.8, so that one bad
// sample cannot make the slice infinite.  I0 must be finite and positive,
// and the data must be counts: when no sample reaches a thousandth of I0 they
// are taken for line integrals given by mistake, and refused.
class IntensityConversion {
 public:
  // `frameWidth` x `frameHeight` is the size of one frame of the data.
  static SampleStack ToLineIntegrals(const SampleView& intensities, double level);
  static SampleStack ToLineIntegrals(const SampleView& intensities, const SampleView& emptyScan,
                                     int frameWidth, int frameHeight);
};

}  // namespace tomorecon
