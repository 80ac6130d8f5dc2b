#ifndef tomoConeBeamCopyBackEngine_h
#define tomoConeBeamCopyBackEngine_h

#include <vector>

#include "tomoGlEngine.h"
#include "tomoGpuResources.h"

// The per-slice engine of tomo3DBackProjectionUsingGPU: eight 2-D projection
// textures, one rectangle float accumulator per slice of a block, and a
// render texture on the framebuffer.  A pass draws one quad per slice with the
// accumulator as "preResultTex" and copies the rendered sum back into it.
class tomoConeBeamCopyBackEngine : public tomoGlEngine {
 public:
  tomoConeBeamCopyBackEngine(const tomoObject* owner, const tomoGpuContextDescription& description,
                             const tomoGpuEngineRun& run);
  ~tomoConeBeamCopyBackEngine() override;

  void AttachFBO() override;
  int BlocksPerPass() const override { return 1; }
  void Upload(int block, const float* images) override;
  void Draw(int block) override;
  void ReadSlice(int block, int slice, float* out) override;

 private:
  std::string BuildTextures() override;
  void ReleaseTextures() override;

  // One rectangle accumulator per slice of a block.
  std::vector<tomoGLTexture> AccumulatorTextures;
  std::vector<tomoGLTexture> ProjectionTextures;
  // Render target on colour attachment 0, copied into the slice's
  // accumulator after every pass.
  tomoGLTexture RenderTexture;
};

#endif
