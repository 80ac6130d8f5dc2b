#ifndef tomoCBFDKReconCFGPU_h
#define tomoCBFDKReconCFGPU_h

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

protected:
  ~tomoCBFDKReconCFGPU() override;

  bool Execute() override;

private:
  template <typename T>
  static int ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                              tomoCBFDKReconCFGPU* filter);

  int VolumeBlockNum = 1;
};

#endif
