#pragma once

#include <cstddef>

namespace tomorecon {

// The grey window of a slice picture: values from lo (black) to hi (white).
//
// The default shows soft tissue rather than the slice's whole range, in which
// bone and ringing squeeze the tissue into a few grey levels: it spans the
// slice's main tissue level +-10 %.  That level is the most frequent value
// (histogram of 256 bins) among the values above a quarter of the way from
// the slice's 1st to its 99th percentile, which leaves air and background out.
// A slice without a positive level gets its 1st to 99th percentile.
struct PictureWindow {
  double lo = 0.0;
  double hi = 0.0;

  static PictureWindow SoftTissue(const float* slice, std::size_t count);
};

}  // namespace tomorecon
