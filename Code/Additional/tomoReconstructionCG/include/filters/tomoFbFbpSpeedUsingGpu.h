#ifndef tomoFbFbpSpeedUsingGpu_h
#define tomoFbFbpSpeedUsingGpu_h

#include "tomoFanBeamGeometry.h"
#include "tomoProjectDataToVolumeFilter.h"
#include "tomoOrbitSettings.h"
#include "tomoScanOptionSettings.h"

#include <memory>
#include <ostream>

#include <vector>

#include "tomoGpuEngineSettings.h"

class tomoGpuEngine;

// Fan-beam filtered backprojection of a stack of slices, one sinogram per
// slice, with its own GPU engine (seven projections per drawing pass).  The
// input is a tomoProjectData of fan-beam sinograms (frame layout
// FanBeamSinograms: DetectorColNum slices of ProjectionNum rows of
// DetectorRowNum channels), the output a float volume whose Width and Height
// the application sets beforehand.  The data's ChannelOffset shifts the rows
// by whole channels.
class tomoFbFbpSpeedUsingGpu : public tomoProjectDataToVolumeFilter,
                               public tomoScanOptionSettings,
                               public tomoGpuEngineSettings,
                               public tomoOrbitSettings {
  tomoTypeMacro(tomoFbFbpSpeedUsingGpu, tomoProjectDataToVolumeFilter)

      public : tomoFbFbpSpeedUsingGpu();

  void PrintSelf(std::ostream& os) override;

  // x min, x max, y min, y max.  A run takes the field of view from its input,
  // so a value set here lasts until the next run.
  void SetFov(float* const v);

 protected:
  ~tomoFbFbpSpeedUsingGpu() override;

  bool Execute() override;

 private:
  template <typename T>
  static int ReconstructTyped(tomoProjectData* input, tomoVolume* output, tomoFbFbpSpeedUsingGpu* filter);

  void SetXrayNum(int v) { XrayNum = v; }
  void SetAngleNum(int v) { AngleNum = v; }
  void SetWidth(int v) { Width = v; }
  void SetHeight(int v) { Height = v; }
  void SetImgslice(int v) { Imgslice = v; }
  void SetDtheta(float v) { Dtheta = v; }
  void SetFrustum(float nearDistance, float d, float r, float w);

  // The GPU engine of one run (Engine exists from initWindow to DestroyAll).
  bool initWindow();
  void initFBO();
  void initCG();
  bool CreateTexture();
  void AttachFBO();
  void EnableFshader();
  void EnableVshader();
  void SetTexMatrix(float angle);
  void InputPrjectData(float* data);
  void DrawQuad(int slice);
  void ReadData(int slice, float* out);
  void DestroyAll();

  int XrayNum = 0;
  int AngleNum = 0;
  int Width = 0;
  int Height = 0;
  int Imgslice = 0;
  float Fov[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float Dtheta = 0.0f;
  float FrustumNear = 0.0f;
  float SourceToDetector = 0.0f;
  float SourceToCenter = 0.0f;
  float FrustumNearWidth = 0.0f;
  float Frustum[16] = {};
  // The run's scan in the library's own terms, for the engine.
  tomoFanBeamGeometry Geometry;
  // The group's rows from InputPrjectData, uploaded with the slice DrawQuad names.
  std::vector<float> Rows;
  // An irregular orbit's texture matrices (tomoGpuEngineRun::ProjectionMatrices).
  std::vector<float> ProjectionMatrices;
  std::unique_ptr<tomoGpuEngine> Engine;
};

#endif
