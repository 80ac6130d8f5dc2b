#ifndef tomoFDKGpuEngine_h
#define tomoFDKGpuEngine_h

#include <GL/glew.h>

#include "tomoConeBeamGeometry.h"
#include "tomoGpuContext.h"
#include "tomoGpuResources.h"
#include "tomoLayerRing.h"

class tomoObject;

// The GPU side of the fast cone-beam filter for one run.  The eight
// projections of a group share one two-dimensional array texture of eight
// layers; the running sums of the current block's slices live in one 3-D
// texture of VolumeBlockSize + 1 layers (see tomoLayerRing), so a pass renders
// each slice's new sum into a neighbouring layer instead of copying a render
// target back.  The context and every texture are released by DestroyALL,
// which the destructor runs, so every exit from a run releases them.
class tomoFDKGpuEngine
{
public:
  struct Parameters
  {
    tomoConeBeamGeometry Geometry;  // its columns and rows size the projection layers
    int Width = 0;      // slice width in voxels
    int Height = 0;     // slice height in voxels
    int VolumeBlockSize = 0;
    float Fov[6] = {};  // x min, x max, y min, y max, z min, z max
    float Dz = 0.0f;       // slice spacing
    float ZOffset = 0.0f;  // minus half the z extent
    float ZCenter = 0.0f;  // middle of the z extent
    float Dtheta = 0.0f;   // degrees between the projections of a group
    float OrthoDepth = 0.0f;
    float Frustum[16] = {};
    int InterpolationType = 2;  // 2 samples linearly, every other value nearest
    int LayerOffset = 0;        // where the ring starts
  };

  explicit tomoFDKGpuEngine(const tomoObject* owner);
  ~tomoFDKGpuEngine();
  tomoFDKGpuEngine(const tomoFDKGpuEngine&) = delete;
  tomoFDKGpuEngine& operator=(const tomoFDKGpuEngine&) = delete;

  // Window, framebuffer, programs, both textures (the accumulator cleared),
  // both programs enabled.  False, after a report, when there is no display;
  // nothing is left to release then.
  bool Start(const Parameters& parameters);

  // Uploads a group: eight images of one row of floats per detector row.
  void InputPrjectData(const float* data);
  // Image i of the group at angle + i * Dtheta degrees.
  void SetTexMatrix(float angle);
  // One pass over the first `slices` slices of block `block` (the last block
  // of a volume may hold fewer than VolumeBlockSize); the ring moves on.
  void DrawQuad(int block, int slices);
  // Slice `slice` of the current block into out (Width x Height floats, the
  // first row at y max), then its layer is cleared for the next block.
  void ReadData(int slice, float* out);
  // The raw content of one accumulator layer, first row at y max.
  void ReadLayer(int layer, float* out);

  const tomoLayerRing& Ring() const { return LayerRing; }
  void DestroyALL();

private:
  bool CreateTexture();
  void AttachFBO(int layer);
  void EnableFshader();
  void ClearTarget();

  tomoGpuContext Context;
  Parameters Run;
  tomoLayerRing LayerRing;
  CGparameter LayerParam = nullptr;
  CGparameter WParam = nullptr;
  CGparameter HParam = nullptr;
  tomoGLTexture ProjectionTexture;
  tomoGLTexture AccumulatorTexture;
};

#endif
