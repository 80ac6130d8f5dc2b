#ifndef tomoCurrentGlContext_h
#define tomoCurrentGlContext_h

// The OpenGL context current on the calling thread, whichever interface made
// it current (GLX for a GLUT window, EGL without a window), and the switches
// between them.  A thread has at most one current context; an interface
// refuses to make its own current while the other one's is (GLX even raises
// an X error), so every switch here releases the other interface's first.
class tomoCurrentGlContext {
 public:
  // What is current on the calling thread now (possibly nothing).
  static tomoCurrentGlContext OfThisThread();
  static bool AnyOnThisThread() { return !OfThisThread().IsNone(); }
  // Leaves no context current on the calling thread.
  static void ReleaseThisThread();

  // GLX: `display` a Display*, `drawable` a GLXDrawable, `context` a GLXContext.
  static bool MakeGlxCurrent(void* display, unsigned long drawable, void* context);
  // EGL without a surface: `display` an EGLDisplay, `context` an EGLContext.
  static bool MakeEglCurrent(void* display, void* context);

  bool IsNone() const { return Context == nullptr; }
  // The interface's handle of the context (a GLXContext or an EGLContext).
  const void* Handle() const { return Context; }
  bool Is(const void* context) const { return context != nullptr && Context == context; }
  // Makes the remembered context current again (for nothing: releases).
  void MakeCurrentAgain() const;

 private:
  enum class Interface { Nothing, Glx, Egl };
  Interface Api = Interface::Nothing;
  void* Display = nullptr;
  unsigned long GlxDrawable = 0;
  void* EglDraw = nullptr;
  void* EglRead = nullptr;
  void* Context = nullptr;
};

#endif
