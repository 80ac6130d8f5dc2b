#ifndef tomoConeBeamOrbit_h
#define tomoConeBeamOrbit_h

#include <array>
#include <string>
#include <vector>

#include "tomoConeBeamGeometry.h"
#include "tomoFanBeamGeometry.h"
#include "tomoProjectionFrame.h"

// Per-projection values of a scan in the terms of RTK's circular geometry
// (same meaning and units), each list empty or one value per angle.  Angles in
// degrees; Angles are this library's projection angles theta, RTK's gantry
// angle + 90.  Lengths in the unit of the projection data:
//   SourceToCenter, SourceToDetector  RTK's SourceToIsocenterDistance and
//       SourceToDetectorDistance (empty: the base geometry's);
//   SourceOffsetX/Y, DetectorOffsetX/Y  RTK's SourceOffsetX/Y and
//       ProjectionOffsetX/Y: along the detector's own axes, X towards lower
//       column indices, Y upwards (towards lower row indices); empty: 0;
//   OutOfPlaneAngle, InPlaneAngle  RTK's, the rotations about the detector's
//       X axis and normal (empty: 0).
// The detector's origin is the base geometry's: with no offsets the central
// ray meets it at column position NU/2 + ColumnOffset and row position
// NV/2 + RowOffset (see tomoConeBeamGeometry).
struct tomoConeBeamOrbitParameters {
  std::vector<double> Angles;
  std::vector<double> SourceToCenter;
  std::vector<double> SourceToDetector;
  std::vector<double> SourceOffsetX;
  std::vector<double> SourceOffsetY;
  std::vector<double> DetectorOffsetX;
  std::vector<double> DetectorOffsetY;
  std::vector<double> OutOfPlaneAngle;
  std::vector<double> InPlaneAngle;
};

// The geometry of every projection of a cone-beam scan: one tomoProjectionFrame
// per projection and the detector's pixel counts.  Made from a circle (the
// base geometry alone), from per-projection parameters, or from projection
// matrices.  A scan made from a circle is Regular(): the filters then take
// their circular path, which the frames describe but do not drive.
class tomoConeBeamOrbit {
 public:
  tomoConeBeamOrbit() = default;

  // The circle of `geometry` (start, end and count of its angles).
  static tomoConeBeamOrbit Circle(const tomoConeBeamGeometry& geometry);
  // `base` gives the detector (pixel counts, pitch, ColumnOffset, RowOffset)
  // and the distances where the lists give none; the projections are the
  // angles' (base.Projections and its angles are not read).  Empty, with the
  // reason in `problem`, when a list has the wrong length or a value is not
  // finite.
  static tomoConeBeamOrbit FromParameters(const tomoConeBeamGeometry& base,
                                          const tomoConeBeamOrbitParameters& parameters,
                                          std::string& problem);
  // A fan-beam scan whose projections each have their own angle (degrees),
  // channel offset (channels: the central ray meets the detector that much
  // further from channel 0 than `base` says) and source offset (lengths, along
  // the detector, towards lower channel indices as RTK's SourceOffsetX), the
  // two lists empty or one value per angle: a detector of one row in the
  // slice plane z = 0.  `base` gives the channels, distances, width and the
  // whole-channel shift of the data.
  static tomoConeBeamOrbit FanBeam(const tomoFanBeamGeometry& base, const std::vector<double>& angles,
                                   const std::vector<double>& channelOffsets,
                                   const std::vector<double>& sourceOffsets, std::string& problem);
  // Projection matrices (P x 12, rows first, as Matrix() gives them: pixel
  // centre indices, any scale and sign) for a detector of columns x rows.
  // Each source is the matrix's centre; the detector is placed where its
  // column pitch is `columnPitch`, or, when that is 0, through the isocentre.
  static tomoConeBeamOrbit FromMatrices(const std::vector<std::array<double, 12>>& matrices, int columns,
                                        int rows, double columnPitch, std::string& problem);

  bool Empty() const { return Frames.empty(); }
  bool Regular() const { return IsCircle; }
  int Projections() const { return static_cast<int>(Frames.size()); }
  int Columns() const { return DetectorColumns; }
  int Rows() const { return DetectorRows; }
  const tomoProjectionFrame& Frame(int projection) const { return Frames[projection]; }
  // Frame(projection).Matrix(): see tomoProjectionFrame::Matrix.
  std::array<double, 12> Matrix(int projection) const { return Frames[projection].Matrix(); }

  // A circular geometry that stands for the orbit where one value is needed
  // (the ramp's scale, the field of view): the pixel counts, the mean source
  // and detector distances and pitches, the central ray of the mean frame,
  // the first source angle and the arc of the source angles.  A regular
  // orbit's own circle.
  tomoConeBeamGeometry Nominal() const;

  // `scan` (a circle of the orbit's pixel counts) with the central ray where
  // the orbit's lies on average, which decides the redundancy weights of an
  // irregular orbit: at the detector's centre when the two sides reach within
  // 10% of the detector's width of each other (as RTK's displaced-detector
  // filter decides), so that a source offset of a few columns leaves the
  // detector centred.
  tomoConeBeamGeometry WeightingCircle(const tomoConeBeamGeometry& scan) const;

  // The detector rows any projection's rays through the box `box` (x min,
  // x max, y min, y max, z min, z max) meet, with the row beyond each end
  // that linear sampling reads: rows firstRow to firstRow + rows - 1, within
  // the detector.  A box's shadow on a flat detector is the hull of its
  // corners' shadows, so the corners bound it.  rows is 0 when no projection
  // sees the box in front of its source.
  void RowsSeen(const double box[6], int& firstRow, int& rows) const;

  // The source angles unwrapped in the order of the projections (each within
  // 180 degrees of the one before).
  std::vector<double> SourceAngles() const;

  // What makes the orbit irregular, in words: the angular steps and gaps,
  // the ranges of distances and offsets, the tilt; empty for a regular one.
  std::string Irregularities() const;
  // Its first lines: the source angles' range and steps, and a line for every
  // gap of more than 1.5 median steps; empty for a regular orbit.
  std::string AngularSteps() const;

 private:
  std::vector<tomoProjectionFrame> Frames;
  int DetectorColumns = 0;
  int DetectorRows = 0;
  bool IsCircle = false;
  tomoConeBeamGeometry Circular;  // a regular orbit's own geometry
};

#endif
