#ifndef tomoScanOptions_h
#define tomoScanOptions_h

#include "tomoRampWindow.h"

#include <string>

// How a filter weights and filters the projections beyond the cosine weight:
// the redundancy weights of a short scan and of a shifted detector, and the
// ramp window.  The defaults reproduce the filters' classic result: no
// redundancy weights and the ramp tapered by a Hamming window over the whole
// band.
struct tomoScanOptions {
  // Parker's weights when the angular range is below a full turn.
  bool ShortScanWeighting = false;
  // Weights over the band both sides see when the detector is shifted off the
  // central ray, and the filtered rows widened to the far edge's radius on
  // both sides.
  bool OffsetDetectorWeighting = false;
  // Reconstruct a short scan below 180 degrees plus the fan angle instead of
  // refusing it (lines that were never measured stay missing).
  bool ReconstructShortRange = false;
  tomoRampWindow RampWindow = tomoRampWindow::Hamming;
  // Fraction of the Nyquist frequency, in (0, 1].
  double RampCutoff = 1.0;
  // A window name the caller gave that names no window; refused by Check.
  std::string UnknownRampWindow;

  // Empty when the settings can be used, otherwise the reason.
  std::string Check() const;
};

#endif
