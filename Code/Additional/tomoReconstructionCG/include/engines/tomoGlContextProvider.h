#ifndef tomoGlContextProvider_h
#define tomoGlContextProvider_h

#include <memory>
#include <string>

#include "tomoCurrentGlContext.h"

// Where the OpenGL context of a GPU object comes from.
enum class tomoGlContextChoice {
  // As the environment variable TOMO_GL_CONTEXT says (auto, glut or egl);
  // automatic when it is unset or empty.
  FromEnvironment,
  // A GLUT window where an X display with GLX can be opened, else EGL.
  Automatic,
  // Only a GLUT window (fails without an X display).
  GlutWindow,
  // Only EGL without a window or display.
  Egl
};

// The OpenGL context of one GPU object: a GLUT window's (tomoGlutWindow) or
// an off-screen EGL context's (tomoEglContext).  The GPU classes never see
// which: they make the context current for every operation and destroy it
// with the object, and both kinds do that the same way.
//
// Open chooses the kind.  The choice is process-wide: SetChoice overrides the
// environment variable TOMO_GL_CONTEXT, which overrides the automatic order.
class tomoGlContextProvider {
 public:
  virtual ~tomoGlContextProvider() = default;
  tomoGlContextProvider(const tomoGlContextProvider&) = delete;
  tomoGlContextProvider& operator=(const tomoGlContextProvider&) = delete;

  // Opens a context the way the choice says and makes it current.  Null, with
  // the reason for every kind tried in `problem`, when none can be opened; the
  // process goes on.
  static std::unique_ptr<tomoGlContextProvider> Open(const char* title, std::string* problem);

  // The process-wide choice for every later Open; FromEnvironment (the
  // default) hands it back to TOMO_GL_CONTEXT.
  static void SetChoice(tomoGlContextChoice choice);
  // Makes Open, on the calling thread only, open EGL contexts on the display
  // of renderer `renderer` (tomoEglDisplay::ForRenderer) whatever the choice:
  // what the threads of several renderers drawing at once do.  Negative (the
  // default) follows the choice again.
  static void SetThreadRenderer(int renderer);
  // Whether renderers on threads of their own can have contexts now: not
  // when GLUT windows are forced (GLUT is not thread-safe) or the choice is
  // invalid.
  static bool AllowsThreadRenderers();

  // The choice Open follows now, never FromEnvironment.  False, with the
  // reason, when TOMO_GL_CONTEXT has a value other than auto, glut or egl.
  static bool EffectiveChoice(tomoGlContextChoice* choice, std::string* problem);

  // Opens a context as a GPU object would and closes it again.  True with
  // what was opened and the driver's renderer and OpenGL version in
  // `description` (and the renderer's own name, GL_RENDERER, in `renderer`
  // when given); false with Open's reasons in `problem`.
  static bool Probe(std::string* description, std::string* problem, std::string* renderer = nullptr);

  bool IsOpen() const { return OwnContext() != nullptr; }

  // Makes this context current, remembering another GPU object's or an
  // application's context that was current, which Destroy puts back.
  void MakeCurrent();
  // Makes this context current if another one (or none) is.
  void EnsureCurrent();
  // Destroys the context.  Current afterwards: the context MakeCurrent found
  // current, else the one that was current when this one was opened, else
  // none; a GPU object's context destroyed in between is skipped.  Nothing
  // happens when the context is not open.
  void Destroy();

  // What the context is, for messages: "a GLUT window on the X display ':1'".
  virtual std::string Describe() const = 0;
  // Whether a GLEW start-up code other than GLEW_OK still means that GLEW has
  // loaded the OpenGL entry points for this kind of context.
  virtual bool AcceptsGlewStatus(unsigned int status) const;

 protected:
  tomoGlContextProvider() = default;
  // Each kind's Create calls these: before it makes its context current, and
  // once the context is open.
  void RememberContextBeforeOpening();
  void Opened();
  // The interface's handle of the context; null when not open.
  virtual void* OwnContext() const = 0;
  virtual void SwitchToOwn() = 0;
  // Releases the context and everything it came with; OwnContext is null after.
  virtual void DestroyOwn() = 0;

 private:
  // A context found current, and whether it can be made current again: an
  // application's is taken to live on, the library's own are followed.
  struct RememberedContext {
    tomoCurrentGlContext Context;
    bool OfLibrary = false;
    std::weak_ptr<const int> LibraryContextAlive;
    bool CanBeMadeCurrent() const;
  };
  static RememberedContext RememberCurrent();

  RememberedContext CurrentBeforeOpening;
  RememberedContext CurrentBeforeSwitching;
  // Exists while the context is open; others' memories of it watch it.
  std::shared_ptr<const int> Alive;
};

#endif
