#pragma once

#include <string>

#include "ProjectionFolder.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"

namespace tomorecon {

// Which parts of the detector's geometry the command line or the geometry file gave.
struct DetectorGiven {
  bool width = false, height = false, columnOffset = false, rowOffset = false, channelOffset = false;
};

// The detector's pitch and placement in a projection file's header.  Along
// the image's axes, from column 0 towards the last column and from row 0
// towards the last row, the header's Offset is the position of pixel (0, 0)'s
// centre and 0 is where the central ray meets the detector; ElementSpacing is
// the pixel pitch.  With this program's axes (column 0 at +v, row 0 at the
// top) the central ray then lies -(Offset + (N - 1)/2 pitch) / pitch columns
// (rows) off the detector's centre.
class DetectorHeader {
 public:
  // Spacing and origin of a scan's projection file (fan beam: channels only).
  static void Place(const ReconstructionSetup& setup, SampleStack& projections);
  // Takes the detector size and offsets from the header where `given` does
  // not name them, and refuses a header that contradicts what it does name.
  static void Apply(const DetectorPlacement& header, const DetectorGiven& given, ReconstructionSetup& setup,
                    const std::string& name);
};

}  // namespace tomorecon
