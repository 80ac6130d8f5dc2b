#ifndef tomoConeBeamPartSettings_h
#define tomoConeBeamPartSettings_h

#include "tomoConeBeamPart.h"

// The settings by which both cone-beam filters reconstruct a part of a
// volume from a part of the detector (tomoConeBeamPart); the defaults make a
// run cover the whole volume from whole frames.
class tomoConeBeamPartSettings {
 public:
  // Reconstructs only slices firstSlice to firstSlice + SliceNum - 1 of a
  // volume of volumeSliceNum slices over the field of view's z range: the
  // output's SliceNum slices are those slices, bit for bit.  (0, 0), the
  // default, makes the output the whole volume.
  void SetSliceRange(int firstSlice, int volumeSliceNum) {
    Part.FirstSlice = firstSlice;
    Part.VolumeSlices = volumeSliceNum;
  }
  int GetFirstSlice() const { return Part.FirstSlice; }
  int GetVolumeSliceNum() const { return Part.VolumeSlices; }

  // The input's frames hold only some rows (the input's own row count), rows
  // firstRow onwards of a detector of detectorRowNum rows; DetectorHeight and
  // DetectorRowOffset stay those of the whole detector.  The rows the
  // reconstructed slices project onto must be among them
  // (tomoConeBeamPart::ForSlab).  (0, 0), the default, takes the frames for
  // the whole detector.
  void SetDetectorRowWindow(int firstRow, int detectorRowNum) {
    Part.FirstRow = firstRow;
    DetectorRowNum = detectorRowNum;
  }
  int GetFirstDetectorRow() const { return Part.FirstRow; }
  int GetDetectorRowNum() const { return DetectorRowNum; }

 protected:
  // The detector's rows for frames of `frameRows` rows.
  int DetectorRowsFor(int frameRows) const { return DetectorRowNum > 0 ? DetectorRowNum : frameRows; }
  // The part a run covers with frames of `frameRows` rows.
  tomoConeBeamPart PartFor(int frameRows) const {
    tomoConeBeamPart part = Part;
    part.FrameRows = DetectorRowNum > 0 ? frameRows : 0;
    return part;
  }

 private:
  tomoConeBeamPart Part;
  int DetectorRowNum = 0;
};

#endif
