#pragma once

#include <string>

namespace tomorecon {

struct ReconstructionSetup;

// What the weights and the ramp window will do to this reconstruction, a line
// each: the fan angle and the shortest short scan, whether short-scan and
// offset-detector weights apply (and why not), the field of view the detector
// reaches, and the ramp.  The setup's options must be valid.
std::string DescribeScanWeighting(const ReconstructionSetup& setup);

// The weights that apply, one line each ("" when none do): what the summary
// after a reconstruction says about them.
std::string AppliedScanWeighting(const ReconstructionSetup& setup);

}  // namespace tomorecon
