#ifndef tomoGpuContext_h
#define tomoGpuContext_h

#include <GL/glew.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <memory>
#include <string>
#include <vector>

#include "tomoGlContextProvider.h"
#include "tomoGpuContextDescription.h"
#include "tomoGpuResources.h"
#include "tomoSamplerRecord.h"

class tomoObject;

// The OpenGL/Cg context of one GPU class: its OpenGL context (a GLUT window's
// or an EGL one, see tomoGlContextProvider), Cg context and programs,
// sampler table and framebuffer object, with the set-up and teardown every GPU
// class performs.  The classes' own members of the same names delegate here;
// what differs between them is the description they pass in.
//
// Lifecycle: absent after construction, live after initWindow, initFBO and
// initCG, absent again after DestroyAll (also run by the destructor).  A
// context must be used on the thread that created it.
class tomoGpuContext {
 public:
  struct View {
    int Width;
    int Height;
    double Left, Right, Bottom, Top, Near, Far;
  };

  tomoGpuContext(const tomoObject* owner, const tomoGpuContextDescription& description);
  ~tomoGpuContext();
  tomoGpuContext(const tomoGpuContext&) = delete;
  tomoGpuContext& operator=(const tomoGpuContext&) = delete;

  // OpenGL context, GLEW and the feature check.  Returns false, after a
  // report, when no context can be opened (no X display and no EGL): the
  // caller fails its run instead of the process ending inside GLUT.  With the
  // owner's Debug flag set, reports which kind of context it opened.
  bool initWindow();
  void initFBO(const View& view);
  void initCG();

  void _scanTexParams(CGprogram program);
  void _setTexture(const char* name, GLuint texture);
  void _bindTextures();
  void CheckForCgError(const char* situation);
  bool CheckFBOStatus();
  void EnableFshader();
  void EnableVshader();
  void Bind();
  void _bindCurrentFBO();
  void _unBind();

  // Releases the Cg objects, unbinds the framebuffer, releases the framebuffer
  // and (through `releaseClassTextures`, in the order the description gives)
  // the class's textures, then the window.  Skips whatever does not exist.
  template <class ReleaseTextures>
  void DestroyAll(ReleaseTextures&& releaseClassTextures) {
    BeginTeardown();
    if (Description.ReleasesFramebufferBeforeTextures) {
      Framebuffer.reset();
    }
    releaseClassTextures();
    Framebuffer.reset();
    EndTeardown();
  }
  void DestroyAll() {
    DestroyAll([] {});
  }

  bool IsLive() const { return Window && Window->IsOpen(); }

  // Every operation between set-up and teardown starts with this: an
  // application may have made its own or another GPU object's context current
  // in between (an observer drawing a progress bar, two backprojectors).
  void MakeCurrent() {
    if (Window) {
      Window->EnsureCurrent();
    }
  }

  // Internal format of the per-slice float accumulators: the NV float format
  // where the driver has it, else the ARB luminance float format (which
  // renders, copies and reads back exactly).
  static GLenum AccumulatorInternalFormat();

  // The report for a framebuffer status other than complete; null for complete.
  static const char* FramebufferStatusMessage(GLenum status);

  const tomoGpuContextDescription& Description;
  const tomoObject* Owner;

  // The OpenGL context; null when absent.
  std::unique_ptr<tomoGlContextProvider> Window;
  tomoCgContext CgContext;
  CGprofile FragmentProfile = CG_PROFILE_UNKNOWN;
  CGprofile VertexProfile = CG_PROFILE_UNKNOWN;
  tomoCgProgram FragmentProgram;
  tomoCgProgram VertexProgram;
  CGparameter MvpMatrixParam = nullptr;
  CGparameter TexMatrixParams[8] = {};
  CGparameter PreResultTexParam = nullptr;
  // The description's checked fragment parameters, in its order.
  std::vector<CGparameter> FragmentParams;
  std::vector<tomoSamplerRecord> TexParams;
  tomoGLFramebuffer Framebuffer;
  int SavedFramebuffer = 0;

 private:
  void BeginTeardown();
  void EndTeardown();
  void Report(const std::string& message) const;
};

#endif
