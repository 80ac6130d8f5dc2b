#ifndef tomoFBFBPReconCFGPU_h
#define tomoFBFBPReconCFGPU_h

#include "tomoFanBeamReconFromCirle.h"
#include "tomoOrbitSettings.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

#include "tomoGpuEngineSettings.h"

// Fan-beam filtered backprojection of a stack of slices, one sinogram per
// slice, through the reusable fan-beam GPU backprojector.  The input is a
// tomoCTProjectionData (FrameWidth channels, FrameHeight projections,
// FrameNum slices), the geometry is set on the host base, the output is a
// float volume whose Width and Height the application sets beforehand.
class tomoFBFBPReconCFGPU : public tomoFanBeamReconFromCirle,
                            public tomoScanOptionSettings,
                            public tomoGpuEngineSettings,
                            public tomoOrbitSettings {
  tomoTypeMacro(tomoFBFBPReconCFGPU, tomoFanBeamReconFromCirle)

      public : tomoFBFBPReconCFGPU();

  void PrintSelf(std::ostream& os) override;

 protected:
  ~tomoFBFBPReconCFGPU() override;

  bool Execute() override;

 private:
  template <typename T>
  static int ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output, tomoFBFBPReconCFGPU* filter);
};

#endif
