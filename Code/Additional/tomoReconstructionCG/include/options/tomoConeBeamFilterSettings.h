#ifndef tomoConeBeamFilterSettings_h
#define tomoConeBeamFilterSettings_h

#include "tomoGpuEngineSettings.h"

// What both cone-beam filters let a caller set about how a run is carried
// out: the blocks, the engine, the renderers and the memory for the filtered
// projections.  None of them changes the volume.
class tomoConeBeamFilterSettings : public tomoGpuEngineSettings {
 public:
  // The number of blocks of consecutive slices, at least 1 (a run refuses
  // less): blocks of ceil(SliceNum / n) slices, the last one holding what is
  // left, at most one block per slice.  More blocks need less graphics memory
  // but filter every projection once per block.
  void SetVolumeBlockNum(int n) { VolumeBlockNum = n; }
  int GetVolumeBlockNum() { return VolumeBlockNum; }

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

 protected:
  int VolumeBlockNum = 1;
  long long ProjectionMemory = -1;
  int Renderers = 0;
};

#endif
