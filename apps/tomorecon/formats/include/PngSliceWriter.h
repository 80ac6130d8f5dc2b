#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "AtomicOutputFile.h"

namespace tomorecon {

// Writes one slice (rows y-min first, x fastest) as an 8-bit grey PNG.  The
// picture shows y upwards: its top row is the slice's last row.  Values map
// linearly from [lo, hi] to [0, 255] and are clamped outside it.
class PngSliceWriter {
 public:
  // Into a file reserved by the caller (written, not committed).
  static void Write(AtomicOutputFile& file, const float* slice, int width, int height, double lo, double hi);
  // Into its own file, committed.
  static void Write(const std::string& path, const float* slice, int width, int height, double lo, double hi);

  // The grey level of `value` in the window [lo, hi]: 0 for NaN, clamped.
  static std::uint8_t Level(float value, double lo, double hi);
  // A picture of grey levels as they are, top row first.
  static void WriteGrey(AtomicOutputFile& file, const std::uint8_t* pixels, int width, int height);
};

}  // namespace tomorecon
