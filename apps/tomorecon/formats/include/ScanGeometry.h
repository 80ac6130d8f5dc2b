#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "ScanOptionChoice.h"

namespace tomorecon {

enum class Beam { Fan, Cone };

// A cone-beam scan whose projections each have a geometry of their own.
// Either RTK's circular-geometry values per projection, in RTK's meaning and
// units: `angles` are this program's (RTK's gantry angle + 90), every other
// list is empty (the geometry's own value, or 0) or holds one value per
// angle, offsets lie along the detector's axes (X towards lower column
// indices, Y upwards); or projection matrices, rows first, that take
// (x, y, z, 1) to (c w, r w, w) with c, r the detector column and row
// counted from pixel centres and w the depth from the source.  Empty for a
// circle.  A fan-beam scan takes angles, detectorOffsetX and sourceOffsetX.
struct ProjectionList {
  std::vector<double> angles, sourceToCenter, sourceToDetector, sourceOffsetX, sourceOffsetY, detectorOffsetX,
      detectorOffsetY, outOfPlaneAngle, inPlaneAngle;
  std::vector<std::array<double, 12>> matrices;

  bool Empty() const { return angles.empty() && matrices.empty(); }
  std::size_t Count() const { return matrices.empty() ? angles.size() : matrices.size(); }
};

// The scan geometry of a circular orbit, in the length unit of the data and in
// degrees.  Projection p lies at startAngle + p (endAngle - startAngle) / P.
//
// In the frame turned by the angle θ, u = x cosθ - y sinθ, v = x sinθ + y cosθ,
// the source is at (u, v) = (-R, 0) and the flat detector on the line
// u = D - R.  Fan beam: channel j at v = (0.5 - (j + 0.5)/N) W.  Cone beam,
// z up: column n at v = ((NU/2 + columnOffset) - (n + 0.5)) W/NU, row r at
// z = ((NV/2 + rowOffset) - (r + 0.5)) H/NV.
struct ScanGeometry {
  Beam beam = Beam::Fan;
  double sourceToCenter = 0.0;    // R
  double sourceToDetector = 0.0;  // D
  double detectorWidth = 0.0;     // W, all channels or columns
  double detectorHeight = 0.0;    // H, all rows (cone beam)
  double startAngle = 0.0;
  double endAngle = 360.0;
  int channelOffset = 0;      // fan beam: data channel j + offset is used as channel j
  double columnOffset = 0.0;  // cone beam: central ray NU/2 + columnOffset columns from column 0's edge
  double rowOffset = 0.0;
  // Weights and ramp window of the reconstruction (a geometry file may set them).
  ScanOptionChoice options;
  // Every projection's own geometry (the angles above then stand for the
  // orbit: its first source angle and its arc).
  ProjectionList perProjection;

  // Throws Error naming the first unusable value: a length missing, not
  // positive or beyond what single precision can square, a detector not beyond
  // the axis, an angle not finite, an angular range empty or infinite.
  void Validate() const;
  double AngularRange() const { return endAngle - startAngle; }

  // JSON object with the keys of ToJson(); unknown keys and wrong types are
  // errors.  The per-projection keys ("angles", "source_offset_x", ...,
  // "matrices"; "source_to_center" and "source_to_detector" as lists) take a
  // list or the name of a text file of numbers (one angle per line; twelve per
  // matrix), relative to the geometry file's folder.
  static ScanGeometry FromJson(const std::string& text, const std::string& name);
  static ScanGeometry Load(const std::string& path);
  // The text of a geometry file as Load reads it (a pipe is read once, so
  // whoever needs the text as well as the geometry reads it here).
  static std::string LoadText(const std::string& path);
  // The file's text; `complete` writes the scan options at their defaults too.
  std::string ToJson(bool complete = false) const;
  // Into a file reserved by the caller (written, not committed).
  void Save(AtomicOutputFile& file) const;
  void Save(const std::string& path) const;
};

const char* BeamName(Beam beam);

}  // namespace tomorecon
