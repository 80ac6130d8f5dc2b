#ifndef tomoConeBeamGeometry_h
#define tomoConeBeamGeometry_h

#include <string>

#include "tomoDetectorFan.h"

// The scan of a cone-beam run as the library reconstructs it: the source on a
// circle of radius R (SourceToCenter) in the plane z = 0, a flat detector of
// NU columns by NV rows, W wide and H high, at distance D (SourceToDetector)
// from the source, P projections from StartAngle towards EndAngle.  Lengths
// are in the unit of the projection data, every double host value rounded to
// single as the filters read it; angles in degrees.
//
// The central ray meets the detector at column position NU/2 + ColumnOffset
// and row position NV/2 + RowOffset, counted from the outer edge of column 0
// and of row 0 (row 0 is the highest row).  A negative width or height mirrors
// the detector.
struct tomoConeBeamGeometry {
  int Columns = 0;      // NU, samples per detector row
  int Rows = 0;         // NV, detector rows
  int Projections = 0;  // P
  float SourceToCenter = 0.0f;
  float SourceToDetector = 0.0f;
  float DetectorWidth = 0.0f;   // all columns
  float DetectorHeight = 0.0f;  // all rows
  float ColumnOffset = 0.0f;    // central ray shift, in columns
  float RowOffset = 0.0f;       // central ray shift, in rows
  // Projection p lies at StartAngle + p (EndAngle - StartAngle) / P.
  double StartAngle = 0.0;
  double EndAngle = 0.0;

  // Empty when the geometry can be reconstructed, otherwise the reason.
  std::string Check() const;

  // Pitches on the detector, W / NU and H / NV.
  float ColumnPitch() const { return DetectorWidth / Columns; }
  float RowPitch() const { return DetectorHeight / Rows; }
  // R / D: the factor that brings a length on the detector to the rotation
  // axis.
  float AxisScale() const { return SourceToCenter / SourceToDetector; }
  // Pitches, detector size and central ray shift at the rotation axis.
  float AxisColumnPitch() const { return ColumnPitch() * AxisScale(); }
  float AxisRowPitch() const { return RowPitch() * AxisScale(); }
  float AxisWidth() const { return AxisScale() * DetectorWidth; }
  float AxisHeight() const { return AxisScale() * DetectorHeight; }
  float AxisHalfWidth() const { return DetectorWidth * 0.5f * AxisScale(); }
  float AxisHalfHeight() const { return DetectorHeight * 0.5f * AxisScale(); }
  float AxisColumnShift() const { return AxisColumnPitch() * ColumnOffset; }
  float AxisRowShift() const { return AxisRowPitch() * RowOffset; }

  // Where the central ray meets the detector, from the outer edge of column 0
  // and of row 0: NU/2 + ColumnOffset, NV/2 + RowOffset.
  double CentralRayColumn() const;
  double CentralRayRow() const;
  // The fan of rays in the orbit plane to a detector row (edge angles, the
  // full fan angle, the radii seen whole and reached), the edges being the
  // outer edges of columns 0 and NU - 1.
  tomoDetectorFan Fan() const;

  // θ0, the angle of projection 0 in single precision.
  float FirstAngle() const { return static_cast<float>(StartAngle); }
  // Δ, the step between projections in single precision: (EndAngle - θ0) / P.
  float AngularStep() const;
  // EndAngle - StartAngle, in double.
  double AngularRange() const { return EndAngle - StartAngle; }
};

#endif
