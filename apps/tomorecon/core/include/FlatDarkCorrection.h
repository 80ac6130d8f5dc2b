#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ElementType.h"
#include "FrameRows.h"
#include "SampleView.h"

namespace tomorecon {

// Turns detector counts into line integrals with a flat field F (the beam
// without the object) and a dark field D (no beam), per detector pixel:
// p = -ln((I - D) / (F - D)).  A count at or below the dark level (I - D at
// or below 1e-6 (F - D)) is floored there, a line integral of about 13.8, as
// counts against an empty-scan level are.  Pixels where F <= D are dead: no
// line integral can be had there, so they are filled from the nearest live
// pixels of their row (linearly between the two), or refused when strict.
//
// The fields are frames of the data's width and either the data's height or
// one row (used for every row: a fan-beam detector's row for every projection).
class FlatDarkCorrection {
 public:
  // `dark` empty: no dark field (D = 0).  Each field is averaged over all its frames.
  static FlatDarkCorrection Load(const std::string& flat, const std::string& dark, int width, int height,
                                 bool strict);
  // The same of fields in memory, Nz frames of Nx x Ny each.
  static FlatDarkCorrection FromFields(const SampleView& flat, const std::optional<SampleView>& dark,
                                       int width, int height, bool strict);
  // Mean fields of width x fieldRows values, fieldRows = height or 1; `dark` empty: zeros.
  FlatDarkCorrection(std::vector<double> flat, std::vector<double> dark, int width, int fieldRows,
                     bool strict);

  std::size_t DeadPixels() const { return deadCount_; }
  // The median of F - D over the live pixels: the level that counts of an
  // unattenuated ray come near.
  double MedianGain() const { return medianGain_; }
  // "3 dead pixels (flat field not above the dark field), first at column 5, row 2; filled from their row
  // neighbours"
  std::string DeadPixelReport() const;

  // Rows `rows` of one frame of counts of element type `type` (rows.Count()
  // x width samples, x fastest) into line integrals at `out`.
  void ToLineIntegrals(const unsigned char* counts, ElementType type, RowRange rows, float* out) const;

 private:
  // A dead pixel's fill: weights of its nearest live neighbours left and right in its row.
  struct Fill {
    int column = 0;
    int left = -1, right = -1;
    float leftWeight = 0.0f;
  };
  int width_ = 0, fieldRows_ = 0;
  std::vector<double> dark_;
  std::vector<double> gain_;              // F - D, live pixels
  std::vector<std::vector<Fill>> fills_;  // per field row
  std::size_t deadCount_ = 0;
  std::size_t notANumberCount_ = 0;  // of the dead pixels, those whose F - D is NaN
  double medianGain_ = 0.0;
  int firstDeadColumn_ = -1, firstDeadRow_ = -1;
};

}  // namespace tomorecon
