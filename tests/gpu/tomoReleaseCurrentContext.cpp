// Kept apart from the tests: GLX's headers define None and Bool as macros.
#include <GL/glx.h>

void tomoReleaseCurrentContext()
{
  glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
}

bool tomoAnyContextCurrent()
{
  return glXGetCurrentContext() != nullptr;
}
