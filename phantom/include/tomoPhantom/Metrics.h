#pragma once

#include <vector>

#include "tomoPhantom/Mask.h"

namespace tomoPhantom {

// Accuracy figures of a result against a reference, over the pixels of a mask.
// A NaN anywhere in the masked part of either array, or an empty mask, gives
// NaN, so a bound such as EXPECT_LT(mae, 0.03) fails instead of passing.  The
// arrays must hold mask.Size() values (std::invalid_argument otherwise).
class Metrics {
 public:
  static double MeanAbsoluteError(const std::vector<float>& result, const std::vector<float>& reference,
                                  const Mask& mask);
  static double MaxAbsoluteError(const std::vector<float>& result, const std::vector<float>& reference,
                                 const Mask& mask);
  // 10 log10(peak^2 / mean squared error), in dB; +inf for identical arrays.
  static double Psnr(const std::vector<float>& result, const std::vector<float>& reference, const Mask& mask,
                     double peak);
  // Mean value of one array over the mask (e.g. inside a uniform disk).
  static double Mean(const std::vector<float>& values, const Mask& mask);
};

}  // namespace tomoPhantom
