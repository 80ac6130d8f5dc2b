#ifndef tomoFDKGpuEngine_h
#define tomoFDKGpuEngine_h

#include "tomoGlEngine.h"
#include "tomoGpuResources.h"
#include "tomoLayerRing.h"

// The per-slice engine of the fast cone-beam filter.  The eight projections
// of a group share one two-dimensional array texture of eight layers; the
// running sums of the current block's slices live in one 3-D texture of
// Blocks.Size + 1 layers (see tomoLayerRing), so a pass renders each slice's
// new sum into a neighbouring layer instead of copying a render target back.
class tomoFDKGpuEngine : public tomoGlEngine {
 public:
  // `layerOffset`: where the ring starts (the filter keeps it between runs).
  tomoFDKGpuEngine(const tomoObject* owner, const tomoGpuEngineRun& run, int layerOffset);
  ~tomoFDKGpuEngine() override;

  void AttachFBO() override { AttachFBO(0); }
  void EnableFshader() override;
  int BlocksPerPass() const override { return 1; }
  // Eight images of the uploaded rows.
  void Upload(int block, const float* images) override;
  // One pass over the slices of block `block`; the ring moves on.
  void Draw(int block) override;
  // Slice `slice` of the current block (the first row at y max), then its
  // layer is cleared for the next block.
  void ReadSlice(int block, int slice, float* out) override;
  // The raw content of one accumulator layer, first row at y max.
  void ReadLayer(int layer, float* out);

  const tomoLayerRing& Ring() const { return LayerRing; }

 private:
  std::string BuildTextures() override;
  void ReleaseTextures() override;
  void AttachFBO(int layer);
  void ClearTarget();

  tomoLayerRing LayerRing;
  CGparameter LayerParam = nullptr;
  CGparameter WParam = nullptr;
  CGparameter HParam = nullptr;
  tomoGLTexture ProjectionTexture;
  tomoGLTexture AccumulatorTexture;
};

#endif
