// The only file that sees GLX: its headers define macros (None, Bool) that
// would clash with ordinary names elsewhere.
#include <GL/glx.h>

namespace tomo::cg
{

void* currentGlContext()
{
  return reinterpret_cast<void*>(glXGetCurrentContext());
}

} // namespace tomo::cg
