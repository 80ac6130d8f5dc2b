#include "tomoPhantom/ConeBeamGeometry.h"

#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Applies the inverse of the turn into the view's frame; z is unchanged. At 90 degrees a source at
// xr = -500 lands at (0, 500, 0), up to rounding.
Vec3 ToWorld(double xr, double yr, double z, double angleDeg) {
  const double t = angleDeg * kPi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  return {xr * c + yr * s, -xr * s + yr * c, z};
}

// Infinity would pass v > 0 alone, hence the finiteness test.
bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }
}  // namespace

void ConeBeamGeometry::Validate() const {
  if (!frames.empty()) {
    if (static_cast<int>(frames.size()) != projections)
      throw std::invalid_argument("ConeBeamGeometry: there must be one frame per projection");
    if (columns <= 0 || rows <= 0)
      throw std::invalid_argument("ConeBeamGeometry: columns and rows must be positive");
    return;
  }
  if (projections <= 0) throw std::invalid_argument("ConeBeamGeometry: projections must be positive");
  if (columns <= 0 || rows <= 0)
    throw std::invalid_argument("ConeBeamGeometry: columns and rows must be positive");
  if (!std::isfinite(startAngleDeg) || !std::isfinite(endAngleDeg))
    throw std::invalid_argument("ConeBeamGeometry: angles must be finite");
  if (!PositiveFinite(sourceToCenter))
    throw std::invalid_argument("ConeBeamGeometry: sourceToCenter must be positive");
  if (!PositiveFinite(sourceToDetector))
    throw std::invalid_argument("ConeBeamGeometry: sourceToDetector must be positive");
  if (!PositiveFinite(detectorWidth) || !PositiveFinite(detectorHeight))
    throw std::invalid_argument("ConeBeamGeometry: detector width and height must be positive");
  if (!std::isfinite(columnOffset) || !std::isfinite(rowOffset))
    throw std::invalid_argument("ConeBeamGeometry: detector offsets must be finite");
}

double ConeBeamGeometry::AngleDeg(int projection) const {
  // The end angle is left out: 360 views over 0 to 360 stop at 359, so a full circle does not
  // measure its first view twice.
  return startAngleDeg + projection * (endAngleDeg - startAngleDeg) / projections;
}

double ConeBeamGeometry::ColumnPosition(int column) const {
  // Positions fall as the column rises: 128 columns over 256 with no offset run from 127 down to
  // -127 in steps of 2.
  return ((columns / 2.0 + columnOffset) - (column + 0.5)) * detectorWidth / columns;
}

double ConeBeamGeometry::RowPosition(int row) const {
  return ((rows / 2.0 + rowOffset) - (row + 0.5)) * detectorHeight / rows;
}

Vec3 ConeBeamGeometry::Source(int projection) const {
  if (!frames.empty()) return frames[static_cast<std::size_t>(projection)].source;
  return ToWorld(-sourceToCenter, 0.0, 0.0, AngleDeg(projection));
}

Vec3 ConeBeamGeometry::DetectorPoint(int projection, int row, int column) const {
  if (!frames.empty()) {
    const ProjectionFrame& f = frames[static_cast<std::size_t>(projection)];
    return {f.firstPixel.x + column * f.columnStep.x + row * f.rowStep.x,
            f.firstPixel.y + column * f.columnStep.y + row * f.rowStep.y,
            f.firstPixel.z + column * f.columnStep.z + row * f.rowStep.z};
  }
  return ToWorld(sourceToDetector - sourceToCenter, ColumnPosition(column), RowPosition(row),
                 AngleDeg(projection));
}

}  // namespace tomoPhantom
