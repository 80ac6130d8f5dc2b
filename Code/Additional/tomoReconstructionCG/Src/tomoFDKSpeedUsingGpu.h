#ifndef tomoFDKSpeedUsingGpu_h
#define tomoFDKSpeedUsingGpu_h

#include "tomoBlockDoneSettings.h"
#include "tomoOrbitSettings.h"
#include "tomoConeBeamPartSettings.h"
#include "tomoProjectDataToVolumeFilter.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

#include "tomoGpuEngineKind.h"

// Cone-beam FDK reconstruction on a circular orbit with its own GPU engine
// (eight projections per drawing pass), the volume reconstructed in
// VolumeBlockNum blocks of consecutive slices.  The input is a tomoProjectData
// of cone-beam projections, the output a float volume whose Width, Height and
// SliceNum the application sets beforehand.
class tomoFDKSpeedUsingGpu : public tomoProjectDataToVolumeFilter,
                             public tomoScanOptionSettings,
                             public tomoConeBeamPartSettings,
                             public tomoOrbitSettings,
                             public tomoBlockDoneSettings
{
  tomoTypeMacro(tomoFDKSpeedUsingGpu, tomoProjectDataToVolumeFilter)

public:
  tomoFDKSpeedUsingGpu();

  void PrintSelf(std::ostream& os) override;

  // The number of blocks of consecutive slices, at least 1 (a run refuses
  // less): blocks of ceil(SliceNum / n) slices, the last one holding what is
  // left, at most one block per slice.  More blocks need less graphics memory
  // but filter every projection once per block.
  void SetVolumeBlockNum(int n) { VolumeBlockNum = n; }
  int GetVolumeBlockNum() { return VolumeBlockNum; }

  // How the slices are accumulated (Layered by default).  Both kinds give
  // the same volume bit for bit.
  void SetEngine(tomoGpuEngineKind kind) { EngineKind = kind; }
  tomoGpuEngineKind GetEngine() const { return EngineKind; }

  // How many renderers draw the layered engine's slices at once, each with
  // its own context and rasteriser threads on a thread of its own, each a
  // contiguous share of every block: 0 (the default) lets the library choose
  // by the slice size, n >= 1 asks for n (fewer when a block has fewer
  // slices).  The volume is the same bit for bit with any number; with GLUT
  // windows forced, or the per-slice engine, a run has one.
  void SetRenderers(int n) { Renderers = n < 0 ? 0 : n; }
  int GetRenderers() const { return Renderers; }

  // Bytes the filtered projections of the whole scan may take so that a run
  // in several blocks filters each projection once instead of once per
  // block; negative (the default): half of the memory the system has
  // available when the run starts; 0 filters once per block.
  void SetProjectionMemory(long long bytes) { ProjectionMemory = bytes; }
  long long GetProjectionMemory() const { return ProjectionMemory; }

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

  void SetXrayNumx(int n) { XrayNumx = n; }
  void SetXrayNumz(int n) { XrayNumz = n; }
  void SetAngleNum(int n) { AngleNum = n; }
  void SetWidth(int n) { Width = n; }
  void SetHeight(int n) { Height = n; }
  void SetImgslice(int n) { Imgslice = n; }
  void SetDtheta(float d) { Dtheta = d; }
  void SetVolumeBlockSize(int n)
  {
    VolumeBlockSize = n;
    LayerNum = n + 1;
  }
  // a, b: the central ray's horizontal and vertical shift, f: source-to-centre
  // distance, d, e: detector width and height, all scaled to the axis.
  void SetFrustum(float a, float b, float f, float d, float e);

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
  tomoGpuEngineKind EngineKind = tomoGpuEngineKind::Layered;
  long long ProjectionMemory = -1;
  int Renderers = 0;
};

#endif
