#ifndef tomoCBFDKReconCFGPU_h
#define tomoCBFDKReconCFGPU_h

#include "tomoBlockDoneSettings.h"
#include "tomoOrbitSettings.h"
#include "tomoConeBeamPartSettings.h"
#include "tomoConeBeamReconFromHelix.h"
#include "tomoScanOptionSettings.h"

#include <ostream>

#include "tomoGpuEngineKind.h"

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
                            public tomoBlockDoneSettings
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

  // How the backprojector accumulates the slices (Layered by default).  Both
  // kinds give the same volume bit for bit.
  void SetEngine(tomoGpuEngineKind kind) { EngineKind = kind; }
  tomoGpuEngineKind GetEngine() const { return EngineKind; }

  // How many renderers draw the layered engine's slices at once, each a
  // backprojector with its own context and rasteriser threads on a thread of
  // its own, each a contiguous share of every block: 0 (the default) lets the
  // library choose by the slice size, n >= 1 asks for n (fewer when a block
  // has fewer slices).  The volume is the same bit for bit with any number;
  // with GLUT windows forced, or the per-slice engine, a run has one.
  void SetRenderers(int n) { Renderers = n < 0 ? 0 : n; }
  int GetRenderers() const { return Renderers; }

  // Bytes the filtered projections of the whole scan may take so that a run
  // in several blocks filters each projection once instead of once per
  // block; negative (the default): half of the memory the system has
  // available when the run starts; 0 filters once per block.
  void SetProjectionMemory(long long bytes) { ProjectionMemory = bytes; }
  long long GetProjectionMemory() const { return ProjectionMemory; }

protected:
  ~tomoCBFDKReconCFGPU() override;

  bool Execute() override;

private:
  template <typename T>
  static int ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                              tomoCBFDKReconCFGPU* filter);

  int VolumeBlockNum = 1;
  tomoGpuEngineKind EngineKind = tomoGpuEngineKind::Layered;
  long long ProjectionMemory = -1;
  int Renderers = 0;
};

#endif
