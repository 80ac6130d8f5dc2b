#ifndef tomoCBFDKReconCFGPU_h
#define tomoCBFDKReconCFGPU_h

#include "tomoConeBeamPart.h"
#include "tomoConeBeamReconFromHelix.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

// Cone-beam FDK reconstruction on a circular orbit through the reusable
// cone-beam GPU backprojector, the volume reconstructed in VolumeBlockNum
// blocks of consecutive slices.  The input is a tomoCTProjectionData
// (FrameWidth columns, FrameHeight rows, FrameNum projections), the geometry
// is set on the host base, the output is a float volume whose Width, Height
// and SliceNum the application sets beforehand.
class tomoCBFDKReconCFGPU : public tomoConeBeamReconFromHelix, public tomoScanOptionSettings
{
  tomoTypeMacro(tomoCBFDKReconCFGPU, tomoConeBeamReconFromHelix)

public:
  tomoCBFDKReconCFGPU();

  void PrintSelf(std::ostream& os) override;

  // The number of blocks of consecutive slices, at least 1 (a run refuses
  // less): blocks of ceil(SliceNum / n) slices, the last one holding what is
  // left, at most one block per slice.  More blocks need less graphics memory
  // but filter every projection once per block.
  void SetVolumeBlockNum(int n) { VolumeBlockNum = n; }
  int GetVolumeBlockNum() { return VolumeBlockNum; }

  // Reconstructs only slices firstSlice to firstSlice + SliceNum - 1 of a
  // volume of volumeSliceNum slices over the field of view's z range: the
  // output's SliceNum slices are those slices, bit for bit.  (0, 0), the
  // default, makes the output the whole volume.
  void SetSliceRange(int firstSlice, int volumeSliceNum)
  {
    Part.FirstSlice = firstSlice;
    Part.VolumeSlices = volumeSliceNum;
  }
  int GetFirstSlice() const { return Part.FirstSlice; }
  int GetVolumeSliceNum() const { return Part.VolumeSlices; }

  // The input's frames hold only its FrameHeight rows, rows firstRow onwards
  // of a detector of detectorRowNum rows; DetectorHeight and DetectorRowOffset
  // stay those of the whole detector.  The rows the reconstructed slices
  // project onto must be among them (tomoConeBeamPart).  (0, 0), the
  // default, takes the frames for the whole detector.
  void SetDetectorRowWindow(int firstRow, int detectorRowNum)
  {
    Part.FirstRow = firstRow;
    DetectorRowNum = detectorRowNum;
  }
  int GetFirstDetectorRow() const { return Part.FirstRow; }
  int GetDetectorRowNum() const { return DetectorRowNum; }

protected:
  ~tomoCBFDKReconCFGPU() override;

  bool Execute() override;

private:
  template <typename T>
  static int ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                              tomoCBFDKReconCFGPU* filter);

  int VolumeBlockNum = 1;
  tomoConeBeamPart Part;
  int DetectorRowNum = 0;
};

#endif
