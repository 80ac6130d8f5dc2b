#pragma once

#include <optional>
#include <string>

#include "AtomicOutputFile.h"
#include "ScanOptionChoice.h"

namespace tomorecon {

enum class Beam { Fan, Cone };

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
  int channelOffset = 0;          // fan beam: data channel j + offset is used as channel j
  double columnOffset = 0.0;      // cone beam: central ray NU/2 + columnOffset columns from column 0's edge
  double rowOffset = 0.0;
  // Weights and ramp window of the reconstruction (a geometry file may set them).
  ScanOptionChoice options;

  // Throws Error naming the first unusable value: a length missing, not
  // positive or beyond what single precision can square, a detector not beyond
  // the axis, an angle not finite, an angular range empty or infinite.
  void Validate() const;
  double AngularRange() const { return endAngle - startAngle; }

  // JSON object with the keys of ToJson(); unknown keys and wrong types are errors.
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
