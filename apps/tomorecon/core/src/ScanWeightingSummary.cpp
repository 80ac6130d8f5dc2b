#include "ScanWeightingSummary.h"

#include <cmath>
#include <sstream>

#include "NumberText.h"
#include "ReconstructionSetup.h"

namespace tomorecon {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

std::string Degrees(double value) { return NumberText(value, 5) + " degrees"; }

tomoDetectorFan DetectorFan(const ReconstructionSetup& s) { return s.WeightingFan(); }

std::string ShortScanLine(const ReconstructionSetup& s, const tomoRedundancyScan& scan) {
  const std::string range = Degrees(std::abs(scan.AngularRange));
  if (tomoIsFullScan(scan)) return "short-scan weights: not needed (the " + range + " cover a full turn)";
  const std::string incomplete = IncompleteCoverage(s, "--fov");
  if (!s.geometry.options.shortScan)
    return "short-scan weights: off (a range of " + range + ", below a full turn)" +
           (incomplete.empty() ? "" : "; " + incomplete);
  if (!incomplete.empty()) {
    // A range long enough for a centred detector says nothing of the lines
    // beyond what every projection sees whole: no weights make up for them.
    return "short-scan weights: applied (Parker) over " + range + "; " + incomplete;
  }
  std::string line = "short-scan weights: applied (Parker): a range of " + range + ", at least " +
                     Degrees(tomoShortScanMinimumRange(scan)) + " needed";
  if (std::abs(scan.AngularRange) < tomoShortScanMinimumRange(scan))
    line += "; reconstructed anyway, lines are missing";
  return line;
}

std::string OffsetLine(const ReconstructionSetup& s, const tomoRedundancyScan& scan) {
  const tomoDetectorFan fan = DetectorFan(s);
  if (!tomoOffsetDetectorWeightingApplies(scan)) {
    if (fan.ToFirstEdge == fan.ToLastEdge)
      return "offset-detector weights: not needed (the detector is centred)";
    return std::string("offset-detector weights: off (the detector is shifted") +
           (s.beam() == Beam::Fan ? "; the channels beyond the shorter side's reach are dropped)" : ")");
  }
  return "offset-detector weights: applied: the detector is shifted; the field of view reaches radius " +
         NumberText(fan.FartherEdgeRadius(), 6) + " (every projection sees radius " +
         NumberText(fan.RadiusSeenWhole(), 6) + " whole)";
}

}  // namespace

std::string IncompleteCoverage(const ReconstructionSetup& s, const std::string& fovName) {
  const tomoRedundancyScan scan = s.Redundancy();
  const tomoDetectorFan fan = DetectorFan(s);
  if (tomoIsFullScan(scan) || fan.ToFirstEdge == fan.ToLastEdge) return "";
  const double whole = fan.RadiusSeenWhole();
  std::string text =
      whole > 0.0 ? "the data cover radius " + NumberText(whole, 6) +
                        " completely (every projection sees it whole); beyond it, to radius "
                  : "the data cover no circle completely (the central ray misses the detector); to radius ";
  text += NumberText(fan.FartherEdgeRadius(), 6) +
          ", they are incomplete: a shifted detector measures those lines once a "
          "turn and " +
          Degrees(std::abs(scan.AngularRange)) + " miss some, whatever the weights. Scan a full turn";
  if (whole > 0.0) text += ", or reconstruct with " + fovName + " within radius " + NumberText(whole, 6);
  return text;
}

std::string DescribeScanWeighting(const ReconstructionSetup& s) {
  const tomoRedundancyScan scan = s.Redundancy();
  std::ostringstream out;
  const tomoDetectorFan fan = DetectorFan(s);
  out << "fan angle: " << Degrees(fan.Angle() * kDegreesPerRadian) << " ("
      << NumberText(fan.ToFirstEdge * kDegreesPerRadian, 5) << " to the edge of "
      << (s.beam() == Beam::Fan ? "channel" : "column") << " 0, "
      << NumberText(fan.ToLastEdge * kDegreesPerRadian, 5) << " to the other)\n"
      << "angular range: " << Degrees(std::abs(scan.AngularRange)) << " ("
      << (scan.AngularRange < 0.0 ? "turning back" : "turning forward") << "); a short scan needs at least "
      << Degrees(tomoShortScanMinimumRange(scan)) << "\n"
      << ShortScanLine(s, scan) << "\n"
      << OffsetLine(s, scan) << "\n"
      << "ramp: " << s.geometry.options.ramp << ", cut-off " << NumberText(s.geometry.options.cutoff)
      << " of Nyquist\n";
  return out.str();
}

std::string AppliedScanWeighting(const ReconstructionSetup& s) {
  const tomoRedundancyScan scan = s.Redundancy();
  std::string lines;
  if (tomoShortScanWeightingApplies(scan)) {
    lines += ShortScanLine(s, scan) + "\n";
  } else if (!IncompleteCoverage(s, "--fov").empty()) {
    lines += "coverage: " + IncompleteCoverage(s, "--fov") + "\n";
  }
  if (tomoOffsetDetectorWeightingApplies(scan)) lines += OffsetLine(s, scan) + "\n";
  // An irregular orbit's projections are weighted by the arcs to their
  // neighbours; its steps and gaps say how evenly the data fill the turn.
  if (s.Irregular()) lines += s.Orbit().AngularSteps();
  return lines;
}

}  // namespace tomorecon
