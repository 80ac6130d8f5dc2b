#ifndef tomoCBFDKReconCFGPU_h
#define tomoCBFDKReconCFGPU_h

#include "tomoBlockDoneSettings.h"
#include "tomoConeBeamFilterSettings.h"
#include "tomoConeBeamPartSettings.h"
#include "tomoOrbitSettings.h"
#include "tomoConeBeamReconFromHelix.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

// Cone-beam FDK reconstruction on a circular orbit through the reusable
// cone-beam GPU backprojector, the volume reconstructed in VolumeBlockNum
// blocks of consecutive slices.  The input is a tomoCTProjectionData
// (FrameWidth columns, FrameHeight rows, FrameNum projections), the geometry
// is set on the host base, the output is a float volume whose Width, Height
// and SliceNum the application sets beforehand.
class tomoCBFDKReconCFGPU : public tomoConeBeamReconFromHelix,
                            public tomoScanOptionSettings,
                            public tomoConeBeamPartSettings,
                            public tomoOrbitSettings,
                            public tomoBlockDoneSettings,
                            public tomoConeBeamFilterSettings {
  tomoTypeMacro(tomoCBFDKReconCFGPU, tomoConeBeamReconFromHelix)

      public : tomoCBFDKReconCFGPU();

  void PrintSelf(std::ostream& os) override;

 protected:
  ~tomoCBFDKReconCFGPU() override;

  bool Execute() override;

 private:
  template <typename T>
  static int ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output, tomoCBFDKReconCFGPU* filter);
};

#endif
