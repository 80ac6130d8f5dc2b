#ifndef tomoProjectionFrame_h
#define tomoProjectionFrame_h

#include <array>

// Where one cone-beam projection was taken: the source and the flat detector,
// in the volume's frame (x, y as the field of view, z the rotation axis, the
// unit of the projection data).  The centre of detector pixel (column c,
// row r) lies at FirstPixel + c * ColumnStep + r * RowStep; row 0 is the row
// the projection image stores first (the highest row of a circular scan).
struct tomoProjectionFrame {
  std::array<double, 3> Source{};
  std::array<double, 3> FirstPixel{};  // centre of column 0, row 0
  std::array<double, 3> ColumnStep{};  // from one column's centre to the next
  std::array<double, 3> RowStep{};     // from one row's centre to the next

  // The projection matrix, rows first: for a point (x, y, z, 1) of the volume
  // it gives (c w, r w, w), where c and r are the column and row of the
  // detector point the ray from the source through the point meets, counted
  // from pixel centres (the centre of column 0 is c = 0, its outer edge
  // c = -0.5), and w is the point's depth in front of the source along the
  // detector's normal, in length units (w = SourceToDetector() at the
  // detector).  A point behind the source has w < 0.
  std::array<double, 12> Matrix() const;

  // Unit normal of the detector, pointing from the source towards it.
  std::array<double, 3> Normal() const;
  // Distance from the source to the detector's plane along the normal.
  double SourceToDetector() const;
  // Distance from the source to the isocentre (the volume's origin).
  double SourceToCenter() const;
  double ColumnPitch() const;
  double RowPitch() const;
  // The direction of the projection's central ray, from the source towards
  // the isocentre in the plane of the normal and the column direction: the
  // detector normal when the source faces the detector's centre line, tilted
  // within the rows when the source is offset along them.
  std::array<double, 3> CentralDirection() const;
  // Where the central ray meets the detector: column and row positions from
  // the outer edges of column 0 and row 0 (the centre of column 0 at 0.5).
  std::array<double, 2> CentralRayPosition() const;
  // The source's angle about the rotation axis, degrees in (-180, 180]: the
  // angle theta of a circular scan, whose source lies at (-R cos theta,
  // R sin theta, 0).
  double SourceAngle() const;
  // The centre of detector point (column c, row r) in the volume's frame.
  std::array<double, 3> PixelCentre(double c, double r) const;
};

#endif
