#include "tomoGpuResources.h"

namespace tomoGpuRelease {
void Texture(GLuint name) { glDeleteTextures(1, &name); }

void Framebuffer(GLuint name) { glDeleteFramebuffersEXT(1, &name); }

void CgProgram(CGprogram program) { cgDestroyProgram(program); }

void CgContext(CGcontext context) { cgDestroyContext(context); }
}  // namespace tomoGpuRelease

tomoGLTexture tomoGenerateTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return tomoGLTexture(name);
}

tomoGLFramebuffer tomoGenerateFramebuffer() {
  GLuint name = 0;
  glGenFramebuffersEXT(1, &name);
  return tomoGLFramebuffer(name);
}
