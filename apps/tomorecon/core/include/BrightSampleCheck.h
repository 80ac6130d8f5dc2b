#pragma once

#include <cstddef>
#include <string>

namespace tomorecon {

// Refuses counts that are far brighter than the empty-scan level or flat
// field they are divided by (a level of 1 or a normalised flat for raw
// counts): every line integral would come out negative and the volume garbage.
//
// Against a correct level I0 only the rays that miss the object come near it,
// and they scatter about it by Poisson noise of sqrt(I0) counts; almost none
// (3e-7 of them) lies 5 standard deviations above.  A sample counts as
// brighter when I / I0 exceeds max(2, 1 + 5 / sqrt(I0)): twice the level at
// least, a line integral of -ln 2 where it can only be positive, which no
// drift of the beam between the empty scan and the scan makes.  The data are
// refused when more than half of all samples are brighter: with a correct
// level, at most the share of rays that miss the object (and only by noise)
// lies above it.
class BrightSampleCheck {
 public:
  // The ratio I / I0 above which a sample against the level `level` is brighter.
  static double Bound(double level);
  // `lineIntegrals` are ln(I0 / I) of `count` samples; `level` is the level
  // in counts (for a field or an empty-scan file, its median).  Throws Error
  // "<what> is far below the data: 87.5% of the samples are more than 2 times
  // as bright as it (median 5e+04 times); <hint>".
  static void Require(const float* lineIntegrals, std::size_t count, double level, const std::string& what,
                      const std::string& hint);
  // The median of `count` values (a copy is sorted partly).
  static double Median(const double* values, std::size_t count);
};

}  // namespace tomorecon
