/*
 * Asks GLX for the calling thread's current context, where null means none.
 */
#include "tomoCurrentContext.h"

#include <GL/glx.h>

bool tomoAnyContextCurrent()
{
  return glXGetCurrentContext() != nullptr;
}
