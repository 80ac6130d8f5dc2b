#ifndef TOMO_PLATFORM_CG_CGGLPIPELINE_H
#define TOMO_PLATFORM_CG_CGGLPIPELINE_H

#include "CgRuntimeState.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tomo::cg {

// The programs bound and enabled for the two stages, and the GL programs
// linked from them.  Each (vertex, fragment) combination is linked once and
// kept until one of its programs is destroyed; whenever a bind, unbind,
// enable or disable changes the combination in use, its GL program is made
// current and given every stored parameter value, so values survive a change
// of partner program.
//
// Each thread has a pipeline of its own: a GL context is current on one
// thread at a time, so what is bound and linked there concerns that thread
// only, and renderers on several threads never see each other's programs.
class CgGLPipeline {
 public:
  // The calling thread's pipeline.
  static CgGLPipeline& instance();
  // Drops the program from every thread's pipeline (before it is destroyed):
  // the GL objects on this thread, only the records on the others (their GL
  // objects live in contexts that are not current here).
  static void forgetEverywhere(_CGprogram* program);

  CgGLPipeline();
  ~CgGLPipeline();
  CgGLPipeline(const CgGLPipeline&) = delete;
  CgGLPipeline& operator=(const CgGLPipeline&) = delete;

  void bind(_CGprogram* program, const char* function);
  void unbind(CGprofile profile, const char* function);
  void setEnabled(CGprofile profile, bool enabled, const char* function);
  // Called after a parameter value changed: uploads it where it is in use now.
  void parameterChanged(_CGparameter* parameter);

 private:
  // Drops every link that contains the program; `gl`: its GL objects may be
  // deleted here.
  void forget(_CGprogram* program, bool gl);

  struct Link {
    GLuint program = 0;
    std::vector<std::pair<_CGparameter*, GLint>> uniforms;
  };
  using Key = std::pair<_CGprogram*, _CGprogram*>;

  void update(const char* function);
  Link* linkFor(const Key& key, const char* function);
  void upload(const Link& link) const;
  static void uploadValue(const _CGparameter& p, GLint location);

  _CGprogram* BoundVertex = nullptr;
  _CGprogram* BoundFragment = nullptr;
  bool VertexEnabled = false;
  bool FragmentEnabled = false;
  Key Active{nullptr, nullptr};
  std::map<Key, Link> Links;
  // Held by this pipeline's own thread while it works, and by another
  // thread that forgets a destroyed program here.
  std::mutex Mutex;
};

}  // namespace tomo::cg

#endif
