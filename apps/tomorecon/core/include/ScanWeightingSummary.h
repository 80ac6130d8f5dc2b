#pragma once

#include <string>

namespace tomorecon {

struct ReconstructionSetup;

// What the weights and the ramp window will do to this reconstruction, a line
// each: the fan angle and the shortest short scan, whether short-scan and
// offset-detector weights apply (and why not), the field of view the detector
// reaches, and the ramp.  The setup's options must be valid.
std::string DescribeScanWeighting(const ReconstructionSetup& setup);

// The weights that apply, one line each ("" when none do), and for an
// irregular orbit its angular steps and gaps: what the summary after a
// reconstruction says about them.
std::string AppliedScanWeighting(const ReconstructionSetup& setup);

// Empty, or for a scan short of a full turn on a shifted detector: the
// radius the data cover completely, R sin(g) for the fan angle g of the
// detector's nearer edge (every projection sees that circle whole, so each of
// its lines is measured from one side or the other within any range of 180
// degrees plus the fan angle), that beyond it the lines are measured once a
// turn and the range misses some, and what to do instead: a full turn, or a
// field of view (named `fovName`) within that radius.
std::string IncompleteCoverage(const ReconstructionSetup& setup, const std::string& fovName);

}  // namespace tomorecon
