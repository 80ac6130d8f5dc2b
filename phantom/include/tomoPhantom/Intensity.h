#pragma once

#include <cstdint>
#include <vector>

namespace tomoPhantom {

// Detector counts for line integrals p: I = round(i0 * exp(-p)), clamped to
// [0, 65535].  A scan written this way, together with an empty scan of value
// i0, is what a reconstruction that converts intensities to line integrals
// expects.  Throws std::invalid_argument for a NaN line integral or an i0 that
// is not positive and finite, rather than writing a count that looks valid.
std::vector<std::uint16_t> ToIntensity(const std::vector<float>& lineIntegrals, double i0);

}  // namespace tomoPhantom
