#ifndef tomoFanBeamGpuEngine_h
#define tomoFanBeamGpuEngine_h

#include <vector>

#include "tomoGlEngine.h"
#include "tomoGpuResources.h"

// The per-slice engine of both fan-beam classes: seven one-dimensional
// projection textures sampled in one pass by the fan-beam programs, one
// rectangle float accumulator per slice, and a render texture on the
// framebuffer whose content is copied back into the accumulator after every
// pass, so the running sums stay on the GPU until a slice is read back.  A
// block is one slice (each has its own sinogram); every slice is kept, so a
// run is one pass.
//
// Geometry: pixel (i, j) is centred at x = x0 + (i + 0.5)(x1 - x0) / Width,
// y = y0 + (j + 0.5)(y1 - y0) / Height.  For projection k of a group at angle
// a_k degrees the point is rotated (u = x cos a_k - y sin a_k,
// v = x sin a_k + y cos a_k), sampled at detector coordinate
// s = 0.5 - (D / W_det) v / (R + u) and divided by (R + u)^2.
class tomoFanBeamGpuEngine : public tomoGlEngine {
 public:
  static const int PassWidth = 7;

  tomoFanBeamGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& description,
                       const tomoGpuEngineRun& run);
  ~tomoFanBeamGpuEngine() override;

  // The base texture matrix (column-major) of a projection for source-to-
  // detector distance d, source-to-centre distance r and detector width w.
  // By rows: (0.5, -d / w, 0, 0.5 r), 0, 0, (1, 0, 0, r): a point already
  // rotated into the projection's frame maps to (s', 0, 0, q) with q = u + r
  // its distance from the source along the central ray and s' / q the
  // normalised detector coordinate, 0.5 on the central ray.
  static void BuildFrustum(float frustum[16], float d, float r, float w);

  void AttachFBO() override;
  int BlocksPerPass() const override { return RunSettings.Blocks.Count; }
  // Seven rows of channels floats, projection i of the group in row i.
  void Upload(int slice, const float* rows) override;
  // One pass: adds the current group to the accumulator of `slice`.
  void Draw(int slice) override;
  void ReadSlice(int slice, int, float* out) override;

  GLuint GetAccumulatorTexture(int slice) const { return AccumulatorTextures[slice].get(); }
  GLuint GetRenderTexture() const { return RenderTexture.get(); }

 private:
  std::string BuildTextures() override;
  void ReleaseTextures() override;

  tomoGLTexture ProjectionTextures[PassWidth];
  tomoGLTexture RenderTexture;
  std::vector<tomoGLTexture> AccumulatorTextures;
};

#endif
