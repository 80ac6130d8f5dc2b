#ifndef tomoFDKSpeedUsingGpu_h
#define tomoFDKSpeedUsingGpu_h

#include "tomoProjectDataToVolumeFilter.h"

#include <ostream>

// Cone-beam FDK reconstruction on a circular orbit with its own GPU engine
// (eight projections per drawing pass), the volume reconstructed in
// VolumeBlockNum blocks of consecutive slices.  The input is a tomoProjectData
// of cone-beam projections, the output a float volume whose Width, Height and
// SliceNum the application sets beforehand.
class tomoFDKSpeedUsingGpu : public tomoProjectDataToVolumeFilter
{
  tomoTypeMacro(tomoFDKSpeedUsingGpu, tomoProjectDataToVolumeFilter)

public:
  tomoFDKSpeedUsingGpu();

  void PrintSelf(std::ostream& os) override;

  // The number of blocks, at least 1: it divides the slice count.
  void SetVolumeBlockNum(int n) { VolumeBlockNum = n; }
  int GetVolumeBlockNum() { return VolumeBlockNum; }

  // x min, x max, y min, y max, z min, z max; also derives ZOffset, Dz and
  // ZCenter, for which Imgslice must be set.  A run takes the field of view
  // from its input, so a value set here lasts until the next run.
  void SetFov(float* const v);

protected:
  ~tomoFDKSpeedUsingGpu() override;

  bool Execute() override;

private:
  template <typename T>
  static int ReconstructTyped(tomoProjectData* input, tomoVolume* output,
                              tomoFDKSpeedUsingGpu* filter);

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
  float Dtheta = 0.0f;
  float OrthoDepth = 0.0f;
  float Frustum[16] = {};
  int VolumeBlockNum = 1;
  int VolumeBlockSize = 0;
  int LayerNum = 0;
  int LayerOffset = 0;
};

#endif
