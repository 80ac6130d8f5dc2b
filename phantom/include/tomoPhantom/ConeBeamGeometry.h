#pragma once

#include <vector>

#include "tomoPhantom/Vec3.h"

namespace tomoPhantom {

// The cone-beam scan the library reconstructs: a source on a circle of radius
// `sourceToCenter` in the plane z = 0, a flat detector of `columns` x `rows`
// pixels, `detectorWidth` x `detectorHeight`, at `sourceToDetector` from the
// source, and `projections` views spread evenly over [startAngleDeg, endAngleDeg).
//
// In the frame turned by θ, x' = x cosθ - y sinθ, y' = x sinθ + y cosθ, z' = z,
// the source sits at (-R, 0, 0) and the detector in the plane x' = D - R.  The
// pixel of row r and column n lies at
//   y' = ((columns/2 + columnOffset) - (n + 0.5)) * detectorWidth / columns,
//   z  = ((rows/2 + rowOffset) - (r + 0.5)) * detectorHeight / rows,
// so the central ray meets the detector columns/2 + columnOffset pixels from the
// outer edge of column 0 (and likewise for rows).
//
// A scan of any other geometry gives every projection its own frame
// (`frames`, one per projection): the source, the centre of pixel (column 0,
// row 0) and the steps from one column's and one row's centre to the next.
// The circle's angles, distances, detector size and offsets are then not read.
struct ProjectionFrame {
  Vec3 source;
  Vec3 firstPixel;
  Vec3 columnStep;
  Vec3 rowStep;
};

struct ConeBeamGeometry {
  int projections = 360;
  int columns = 128;
  int rows = 128;
  double startAngleDeg = 0.0;
  double endAngleDeg = 360.0;
  double sourceToCenter = 0.0;
  double sourceToDetector = 0.0;
  double detectorWidth = 0.0;
  double detectorHeight = 0.0;
  double columnOffset = 0.0;
  double rowOffset = 0.0;
  std::vector<ProjectionFrame> frames;

  void Validate() const;

  double AngleDeg(int projection) const;
  // Detector coordinates y' of column n and z of row r.
  double ColumnPosition(int column) const;
  double RowPosition(int row) const;
  Vec3 Source(int projection) const;
  Vec3 DetectorPoint(int projection, int row, int column) const;
};

}  // namespace tomoPhantom
