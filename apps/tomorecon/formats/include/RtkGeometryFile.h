#pragma once

#include <array>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "ProjectionFolder.h"
#include "SampleStack.h"
#include "ScanGeometry.h"

namespace tomorecon {

// An orbit as RTK's geometry file (RTKThreeDCircularGeometry) describes it:
// distances and detector shifts in the data's length unit, RTK's gantry angle
// of every projection in degrees (unwrapped: each within 180 degrees of the
// one before).  A circle (the same distances and detector shifts for every
// projection, no source offsets, no tilts, evenly spaced angles) is held by
// the fields below alone; any other orbit also by `perProjection`, every
// list full (angles there are this program's, RTK's + 90), and the fields
// then hold projection 0's values.
struct RtkCircularOrbit {
  double sourceToIsocenter = 0.0;
  double sourceToDetector = 0.0;
  double projectionOffsetX = 0.0, projectionOffsetY = 0.0;
  std::vector<double> gantryAngles;
  double firstAngle = 0.0, angleStep = 0.0;
  ProjectionList perProjection;

  bool Circle() const { return perProjection.Empty(); }
};

// Reads and writes RTK's geometry files (tinyxml2), and converts between
// RTK's frame and this program's.  RTK's point (X, Y, Z) is (x, y, z) =
// (X, Z, Y) here (RTK's Y is the rotation axis); its gantry angle θ is the
// angle θ + 90° here; its detector pixel (i, j) is column NU - 1 - i and row
// NV - 1 - j here, so every projection image is turned by 180° on reading.
class RtkGeometryFile {
 public:
  // Everything RTK's circular geometry holds but a cylindrical detector,
  // which is an Error naming the projection.
  static RtkCircularOrbit Parse(const std::string& text, const std::string& name);
  static RtkCircularOrbit Load(const std::string& path);

  // This program's geometry for projections of NU x NV pixels whose header
  // gives RTK's pixel pitch and the position of pixel (0, 0).
  static ScanGeometry ToScanGeometry(const RtkCircularOrbit& orbit, int nu, int nv,
                                     const DetectorPlacement& header);
  // RTK's orbit of a cone-beam scan of ours, for projection images in RTK's
  // layout whose header places them as `header` does (CentredPlacement for
  // the images this program writes).
  static RtkCircularOrbit FromScanGeometry(const ScanGeometry& geometry, int nu, int nv, int projections,
                                           const DetectorPlacement& header);
  static DetectorPlacement CentredPlacement(const ScanGeometry& geometry, int nu, int nv);

  static std::string ToXml(const RtkCircularOrbit& orbit);
  // For `info`: the orbit in RTK's terms and in this program's.
  static std::string Describe(const RtkCircularOrbit& orbit);
  // Written into a file the caller reserved and commits.
  static void Save(const RtkCircularOrbit& orbit, AtomicOutputFile& file);

  // RTK's 3 x 4 projection matrix (rows first) of one projection.
  static std::array<double, 12> Matrix(double sourceToIsocenter, double sourceToDetector, double gantryAngle,
                                       double offsetX, double offsetY);
  // The same with every parameter of RTK's AddProjection (angles in degrees).
  static std::array<double, 12> Matrix(double sourceToIsocenter, double sourceToDetector, double gantryAngle,
                                       double offsetX, double offsetY, double outOfPlaneAngle,
                                       double inPlaneAngle, double sourceOffsetX, double sourceOffsetY);
  // Turns every frame of a stack by 180° in place: RTK's pixel layout to ours and back.
  static void TurnFrames(SampleStack& stack);
  // Projections of this program's layout turned into RTK's, their header
  // giving RTK's pixel pitch and the position of pixel (0, 0) as `placement`.
  static void ToRtkProjections(SampleStack& projections, const DetectorPlacement& placement);
};

}  // namespace tomorecon
