#include "tomoConeBeamGeometry.h"

#include <cmath>

namespace {
bool PositiveFinite(float value) { return value > 0.0f && std::isfinite(value); }
}  // namespace

std::string tomoConeBeamGeometry::Check() const {
  if (Columns <= 0 || Rows <= 0) return "the detector must have at least one column and one row";
  if (Projections <= 0) return "the number of projections must be positive";
  if (!PositiveFinite(SourceToCenter)) return "the source-to-centre distance must be positive";
  if (!PositiveFinite(SourceToDetector)) return "the source-to-detector distance must be positive";
  if (DetectorWidth == 0.0f || !std::isfinite(DetectorWidth) || DetectorHeight == 0.0f ||
      !std::isfinite(DetectorHeight))
    return "the detector width and height must not be zero";
  return std::string();
}

double tomoConeBeamGeometry::CentralRayColumn() const { return 0.5 * Columns + ColumnOffset; }

double tomoConeBeamGeometry::CentralRayRow() const { return 0.5 * Rows + RowOffset; }

tomoDetectorFan tomoConeBeamGeometry::Fan() const {
  return tomoDetectorFan::Of(Columns, static_cast<double>(DetectorWidth) / Columns, CentralRayColumn(),
                             SourceToDetector, SourceToCenter);
}

float tomoConeBeamGeometry::AngularStep() const {
  return static_cast<float>((EndAngle - static_cast<double>(FirstAngle())) / Projections);
}
