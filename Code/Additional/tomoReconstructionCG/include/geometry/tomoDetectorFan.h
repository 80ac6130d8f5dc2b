#ifndef tomoDetectorFan_h
#define tomoDetectorFan_h

#include <algorithm>
#include <cmath>

// The fan of rays from the source to a flat detector row, in the orbit plane.
// Both scan geometries derive their fan angles and radii from it.
struct tomoDetectorFan {
  // Radians between the central ray and the rays to the outer edges of the
  // row's first and last element; one is negative when the central ray misses
  // the row on that side.
  double ToFirstEdge = 0.0;
  double ToLastEdge = 0.0;
  double SourceToCenter = 0.0;  // R

  // A row of `elements` elements of pitch |pitch| at `sourceToDetector` from
  // the source, the central ray meeting it `centralRay` elements from the
  // outer edge of element 0.
  static tomoDetectorFan Of(int elements, double pitch, double centralRay, double sourceToDetector,
                            double sourceToCenter) {
    const double p = std::fabs(pitch);
    tomoDetectorFan fan;
    fan.ToFirstEdge = std::atan(centralRay * p / sourceToDetector);
    fan.ToLastEdge = std::atan((elements - centralRay) * p / sourceToDetector);
    fan.SourceToCenter = sourceToCenter;
    return fan;
  }

  // The angle the whole row subtends at the source.
  double Angle() const { return ToFirstEdge + ToLastEdge; }
  // A ray at fan angle g passes the axis at R sin g.  The circle around the
  // axis that every projection sees whole is bounded by the nearer edge (there
  // is none when the central ray misses the row), the circle that some
  // projection reaches over a full turn by the farther edge.
  double RadiusSeenWhole() const {
    const double nearer = std::min(ToFirstEdge, ToLastEdge);
    return nearer > 0.0 ? SourceToCenter * std::sin(nearer) : 0.0;
  }
  double FartherEdgeRadius() const { return SourceToCenter * std::sin(std::max(ToFirstEdge, ToLastEdge)); }
};

#endif
