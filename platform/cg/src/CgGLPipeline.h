#ifndef TOMO_PLATFORM_CG_CGGLPIPELINE_H
#define TOMO_PLATFORM_CG_CGGLPIPELINE_H

#include "CgRuntimeState.h"

#include <map>
#include <utility>
#include <vector>

namespace tomo::cg
{

// The programs bound and enabled for the two stages, and the GL programs
// linked from them.  Each (vertex, fragment) combination is linked once and
// kept until one of its programs is destroyed; whenever a bind, unbind,
// enable or disable changes the combination in use, its GL program is made
// current and given every stored parameter value, so values survive a change
// of partner program.
class CgGLPipeline
{
public:
  static CgGLPipeline& instance();

  void bind(_CGprogram* program, const char* function);
  void unbind(CGprofile profile, const char* function);
  void setEnabled(CGprofile profile, bool enabled, const char* function);
  // Called after a parameter value changed: uploads it where it is in use now.
  void parameterChanged(_CGparameter* parameter);
  // Drops every link that contains the program (before it is destroyed).
  void forget(_CGprogram* program);

private:
  struct Link
  {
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
};

} // namespace tomo::cg

#endif
