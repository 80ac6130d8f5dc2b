#ifndef tomoFanBeamGpuEngine_h
#define tomoFanBeamGpuEngine_h

#include <GL/glew.h>

#include <vector>

#include "tomoFanBeamGeometry.h"
#include "tomoGpuContext.h"
#include "tomoGpuResources.h"

class tomoObject;

// The GPU side of fan-beam backprojection, shared by the fast fan-beam filter
// and the reusable fan-beam backprojector: seven one-dimensional projection
// textures sampled in one pass by the fan-beam programs, one rectangle float
// accumulator per slice, and a render texture on the framebuffer whose content
// is copied back into the accumulator after every pass, so the running sums
// stay on the GPU until a slice is read back.
//
// Geometry: pixel (i, j) is centred at x = x0 + (i + 0.5)(x1 - x0) / Width,
// y = y0 + (j + 0.5)(y1 - y0) / Height.  For projection k of a group at angle
// a_k degrees the point is rotated (u = x cos a_k - y sin a_k,
// v = x sin a_k + y cos a_k), sampled at detector coordinate
// s = 0.5 - (D / W_det) v / (R + u) and divided by (R + u)^2.
//
// Used on the thread that runs SetUp; every call after SetUp needs the
// engine's context current, which it is unless another GPU object was set up
// in between.
class tomoFanBeamGpuEngine
{
public:
  static const int PassWidth = 7;

  struct Parameters
  {
    tomoFanBeamGeometry Geometry;  // its channels are the texels of each projection texture
    int Width = 0;       // slice size in pixels
    int Height = 0;
    int Slices = 0;      // one accumulator each
    float Fov[4] = {};   // x0, x1, y0, y1 of the slice
    float OrthoDepth = 0.0f;  // near/far bound of the view (the source-to-detector distance)
    bool LinearSampling = true;
  };

  tomoFanBeamGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& description);
  ~tomoFanBeamGpuEngine();
  tomoFanBeamGpuEngine(const tomoFanBeamGpuEngine&) = delete;
  tomoFanBeamGpuEngine& operator=(const tomoFanBeamGpuEngine&) = delete;

  // The base texture matrix (column-major) of a projection for source-to-
  // detector distance d, source-to-centre distance r and detector width w.
  // By rows: (0.5, -d / w, 0, 0.5 r), 0, 0, (1, 0, 0, r): a point already
  // rotated into the projection's frame maps to (s', 0, 0, q) with q = u + r
  // its distance from the source along the central ray and s' / q the
  // normalised detector coordinate, 0.5 on the central ray.
  static void BuildFrustum(float frustum[16], float d, float r, float w);

  // Whole set-up: window, framebuffer and view, programs, textures, render
  // target, programs enabled.  False, after a report, when no window can be
  // created or the textures cannot be had; DestroyAll releases what exists.
  bool SetUp(const Parameters& parameters);

  // The steps of SetUp, for the classes' members of the same names.
  void Configure(const Parameters& parameters) { Run = parameters; }
  bool initWindow();
  void initFBO();
  void initCG();
  bool CreateTexture();
  void AttachFBO();
  void EnableFshader();
  void EnableVshader();

  // Seven rows of one float per channel, projection i of the group in row i.
  void InputProjectionData(const float* data);
  // Texture matrices of a group whose projection i lies at i * dtheta + angle.
  void SetTexMatrix(const float frustum[16], float angle, float dtheta);
  // One pass: adds the current group to the accumulator of `slice`.
  void Draw(int slice);
  // Width x Height floats of `slice`, the row at y0 first; resets it to zero.
  void ReadResult(int slice, float* out);

  // Releases programs, context, framebuffer, textures and window; skips what
  // does not exist.  The engine can be set up again afterwards.
  void DestroyAll();

  bool IsLive() const { return Context.IsLive(); }
  const Parameters& GetParameters() const { return Run; }
  GLuint GetAccumulatorTexture(int slice) const { return AccumulatorTextures[slice].get(); }
  GLuint GetRenderTexture() const { return RenderTexture.get(); }

private:
  void ReleaseTextures();

  Parameters Run;
  tomoGpuContext Context;
  tomoGLTexture ProjectionTextures[PassWidth];
  tomoGLTexture RenderTexture;
  std::vector<tomoGLTexture> AccumulatorTextures;
};

#endif
