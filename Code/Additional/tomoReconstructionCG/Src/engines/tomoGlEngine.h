#ifndef tomoGlEngine_h
#define tomoGlEngine_h

#include <GL/glew.h>

#include <string>
#include <vector>

#include "tomoGpuContext.h"
#include "tomoGpuContextDescription.h"
#include "tomoGpuEngine.h"

class tomoObject;

// The base of every GPU engine: an OpenGL context of its own with the
// class's programs.  Everything after Start needs the engine's context, which
// every operation makes current first.
class tomoGlEngine : public tomoGpuEngine {
 public:
  tomoGlEngine(const tomoObject* owner, const tomoGpuContextDescription& description,
               const tomoGpuEngineRun& run);
  ~tomoGlEngine() override;

  // Start's steps on the GPU: window, framebuffer and view, programs,
  // textures, render target, programs enabled.  False, after a report, when
  // no window can be made or the GPU refuses the textures.
  bool initWindow() override;
  void initFBO() override;
  void initCG() override;
  // The engine's textures, built and checked for GL errors in one place: false
  // after a report when the driver refused one (nothing is kept then).
  bool CreateTexture() override;
  void EnableFshader() override;
  void EnableVshader() override;

  // The texture matrices of a group whose first projection lies at `angle`
  // degrees.
  void Place(float angle) override;
  // Releases programs, context, framebuffer, textures and window; skips what
  // does not exist.  The destructor runs it too.
  void Stop() override;
  bool IsLive() const override { return Context.IsLive(); }

 protected:
  // Builds the textures: empty, or the reason they cannot be had.  A GL error
  // afterwards fails CreateTexture as well.
  virtual std::string BuildTextures() = 0;
  // Releases every texture the engine holds.
  virtual void ReleaseTextures() = 0;
  // What a texture set is called in a message, e.g. "256 slices of 64 x 64".
  virtual std::string TextureSummary() const;
  // The sampler table's unit of the sampler called `name`, -1 if none.
  int SamplerUnit(const char* name) const;
  // The four vertices of a slice's quad at depth z, inside glBegin(GL_QUADS).
  void EmitSliceQuad(float z) const;
  // The per-slice engines' read-back: a rectangle accumulator into `out`, then
  // reset by copying the cleared render target over it.
  void ReadAndResetAccumulator(GLuint accumulator, float* out);
  // Sets the blender to add every fragment to the target, in float and
  // unclamped: the target keeps the running sum of the groups.
  static void AddFragmentsUnclamped();
  // Zeroes the bound projection texture of `target` (`layers` layers of an
  // array) when uploads replace only a window of its rows.
  void ZeroOutsideTheWindow(GLenum target, int layers = 1) const;

  // The class's description, kept with the engine: the context refers to it.
  const tomoGpuContextDescription Description;
  tomoGpuContext Context;
};

#endif
