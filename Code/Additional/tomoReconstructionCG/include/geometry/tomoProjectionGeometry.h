#ifndef tomoProjectionGeometry_h
#define tomoProjectionGeometry_h

#include <vector>

struct tomoConeBeamGeometry;
struct tomoFanBeamGeometry;
class tomoConeBeamOrbit;

// Where one projection's rays run, in the volume's frame and the data's
// length unit: the ray of detector pixel (row r, column c) starts at
// Source + r SourceRowStep and passes through the pixel centre
// DetectorOrigin + c ColumnStep + r RowStep.  A cone-beam view has one source
// (SourceRowStep zero); a stack of fan-beam slices moves the source with the
// row, one row per slice.  Any orbit can be written this way; the circular
// scans the library reconstructs are built by the factories below.
struct tomoProjectionView {
  double Source[3] = {0.0, 0.0, 0.0};
  double SourceRowStep[3] = {0.0, 0.0, 0.0};
  double DetectorOrigin[3] = {0.0, 0.0, 0.0};  // centre of row 0, column 0
  double ColumnStep[3] = {0.0, 0.0, 0.0};
  double RowStep[3] = {0.0, 0.0, 0.0};
};

// The views of a scan, one per projection, each a detector of Columns x Rows
// pixels.
class tomoProjectionGeometry {
 public:
  int Columns = 0;
  int Rows = 0;
  // True for a stack of fan-beam slices: a pixel's row is its slice and
  // every ray stays in its slice's plane.
  bool RowsAreSlices = false;
  std::vector<tomoProjectionView> Views;

  // The circular cone-beam scan (see tomoConeBeamGeometry): projection p at
  // StartAngle + p (EndAngle - StartAngle) / P, the source on the circle of
  // radius R in the plane z = 0, row 0 the highest.
  static tomoProjectionGeometry CircularCone(const tomoConeBeamGeometry& scan);
  // Every projection of a per-projection cone-beam orbit (see
  // tomoConeBeamOrbit: uneven angles, offsets, tilts, matrices) as its own
  // view: the frame's source, first pixel and steps as they are.  A circular
  // orbit gives CircularCone's views up to rounding.
  static tomoProjectionGeometry Orbit(const tomoConeBeamOrbit& orbit);
  // A fan-beam orbit (tomoConeBeamOrbit::FanBeam: one detector row in the
  // plane z = 0) for every slice of a stack, as CircularFan lays it out.
  static tomoProjectionGeometry FanOrbit(const tomoConeBeamOrbit& orbit, int slices, double z0, double dz);
  // The circular fan-beam scan of every slice of a stack (see
  // tomoFanBeamGeometry), slice k at height z0 + (k + 0.5) dz being row k.
  static tomoProjectionGeometry CircularFan(const tomoFanBeamGeometry& scan, int slices, double z0,
                                            double dz);

  // The centre of pixel (row, column) and the start of its ray.
  void PixelCentre(int view, double row, double column, double out[3]) const;
  void RayStart(int view, double row, double out[3]) const;

  // Where a point meets a view's detector: column and row positions (pixel
  // centres at whole numbers) and the fraction t of the way from the source
  // to the detector at which the point lies on its ray.  False behind the
  // source.
  bool ProjectPoint(int view, const double point[3], double* column, double* row, double* t) const;
};

#endif
