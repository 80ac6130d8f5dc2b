#ifndef tomoFDKSpeedUsingGpu_h
#define tomoFDKSpeedUsingGpu_h

#include "tomoBlockDoneSettings.h"
#include "tomoConeBeamFilterSettings.h"
#include "tomoConeBeamPartSettings.h"
#include "tomoOrbitSettings.h"
#include "tomoProjectDataToVolumeFilter.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

// Cone-beam FDK reconstruction on a circular orbit with its own GPU engine
// (eight projections per drawing pass), the volume reconstructed in
// VolumeBlockNum blocks of consecutive slices.  The input is a tomoProjectData
// of cone-beam projections, the output a float volume whose Width, Height and
// SliceNum the application sets beforehand.
class tomoFDKSpeedUsingGpu : public tomoProjectDataToVolumeFilter,
                             public tomoScanOptionSettings,
                             public tomoConeBeamPartSettings,
                             public tomoOrbitSettings,
                             public tomoBlockDoneSettings,
                             public tomoConeBeamFilterSettings {
  tomoTypeMacro(tomoFDKSpeedUsingGpu, tomoProjectDataToVolumeFilter)

      public : tomoFDKSpeedUsingGpu();

  void PrintSelf(std::ostream& os) override;

  // x min, x max, y min, y max, z min, z max; also derives ZOffset, Dz and
  // ZCenter, for which Imgslice must be set.  A run takes the field of view
  // from its input, so a value set here lasts until the next run.
  void SetFov(float* const v);

 protected:
  ~tomoFDKSpeedUsingGpu() override;

  bool Execute() override;

 private:
  template <typename T>
  static int ReconstructTyped(tomoProjectData* input, tomoVolume* output, tomoFDKSpeedUsingGpu* filter);

  void SetXrayNumx(int n) { XrayNumx = n; }
  void SetXrayNumz(int n) { XrayNumz = n; }
  void SetAngleNum(int n) { AngleNum = n; }
  void SetWidth(int n) { Width = n; }
  void SetHeight(int n) { Height = n; }
  void SetImgslice(int n) { Imgslice = n; }
  void SetVolumeBlockSize(int n) {
    VolumeBlockSize = n;
    LayerNum = n + 1;
  }

  int XrayNumx = 0;
  int XrayNumz = 0;
  int AngleNum = 0;
  int Width = 0;
  int Height = 0;
  int Imgslice = 0;
  float Fov[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float ZOffset = 0.0f;
  float Dz = 0.0f;
  float ZCenter = 0.0f;
  int VolumeBlockSize = 0;
  int LayerNum = 0;
  int LayerOffset = 0;
};

#endif
