#ifndef tomoConeBeamPart_h
#define tomoConeBeamPart_h

#include <string>

#include "tomoConeBeamGeometry.h"

// The part of a cone-beam reconstruction one run covers, so that a volume can
// be reconstructed slab by slab (by several processes, say) with each slab
// bit-identical to the same slices of a run over the whole volume.
//
// Slices: the output volume's SliceNum slices are slices FirstSlice to
// FirstSlice + SliceNum - 1 of a volume of VolumeSlices slices over the field
// of view's z range; each is drawn at the height it has in the whole volume,
// and the voxel spacing is the whole volume's.  VolumeSlices 0 means the
// output is the whole volume.
//
// Rows: the input's frames hold detector rows FirstRow to FirstRow +
// FrameRows - 1 of the detector the geometry describes (its row count, height
// and row offset stay those of the whole detector).  FrameRows 0 means the
// frames hold every row.  The rows outside the window are taken as zero, so
// the window must hold every row the output's slices project onto, and the
// rows next to them that linear sampling blends in.
struct tomoConeBeamPart {
  int FirstSlice = 0;
  int VolumeSlices = 0;
  int FirstRow = 0;
  int FrameRows = 0;

  // The part for slices firstSlice to firstSlice + slices - 1 of a volume of
  // volumeSlices slices over `fov` (x min, x max, y min, y max, z min, z max):
  // the rows the slices' voxels project onto from every angle, the two rows
  // each sample position blends linearly, and one row more on either side
  // for the rounding of the graphics processor's coordinates, clipped to the
  // detector (a ray past its edge samples the edge row).  The whole detector
  // when the field of view reaches the source orbit.
  static tomoConeBeamPart ForSlab(const tomoConeBeamGeometry& geometry, const double fov[6], int volumeSlices,
                                  int firstSlice, int slices);

  int VolumeSlicesFor(int outputSlices) const { return VolumeSlices > 0 ? VolumeSlices : outputSlices; }
  int FrameRowsFor(int detectorRows) const { return FrameRows > 0 ? FrameRows : detectorRows; }

  // Empty when the part lies inside a volume whose output holds
  // `outputSlices` slices and a detector of `detectorRows` rows, otherwise the
  // reason.
  std::string Check(int outputSlices, int detectorRows) const {
    if (VolumeSlices < 0 || FrameRows < 0)
      return "the slice range and the row window cannot have negative sizes";
    if (VolumeSlices == 0 && FirstSlice != 0)
      return "a first slice needs the slice count of the whole volume";
    const int volumeSlices = VolumeSlicesFor(outputSlices);
    if (FirstSlice < 0 || outputSlices > volumeSlices - FirstSlice)
      return "slices " + std::to_string(FirstSlice) + " to " +
             std::to_string(static_cast<long long>(FirstSlice) + outputSlices - 1) +
             " are not slices of a volume of " + std::to_string(volumeSlices);
    if (FrameRows == 0 && FirstRow != 0)
      return "a first detector row needs the number of rows the frames hold";
    const int frameRows = FrameRowsFor(detectorRows);
    if (FirstRow < 0 || frameRows > detectorRows - FirstRow)
      return "detector rows " + std::to_string(FirstRow) + " to " +
             std::to_string(static_cast<long long>(FirstRow) + frameRows - 1) +
             " are not rows of a detector of " + std::to_string(detectorRows);
    return std::string();
  }
};

#endif
