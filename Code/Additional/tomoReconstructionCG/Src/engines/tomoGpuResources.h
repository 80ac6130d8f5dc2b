#ifndef tomoGpuResources_h
#define tomoGpuResources_h

#include <GL/glew.h>
#include <Cg/cg.h>

#include "tomoUniqueResource.h"

// Owners of the GL and Cg objects of the GPU classes.  GL names are released in
// whatever context is current, so the owner of a context keeps it current
// while it releases them (see tomoGpuContext::DestroyAll).

namespace tomoGpuRelease {
void Texture(GLuint name);
void Framebuffer(GLuint name);
void CgProgram(CGprogram program);
void CgContext(CGcontext context);
}  // namespace tomoGpuRelease

using tomoGLTexture = tomoUniqueResource<GLuint, &tomoGpuRelease::Texture>;
using tomoGLFramebuffer = tomoUniqueResource<GLuint, &tomoGpuRelease::Framebuffer>;
using tomoCgProgram = tomoUniqueResource<CGprogram, &tomoGpuRelease::CgProgram>;
using tomoCgContext = tomoUniqueResource<CGcontext, &tomoGpuRelease::CgContext>;

// A fresh texture or framebuffer name, owned.
tomoGLTexture tomoGenerateTexture();
tomoGLFramebuffer tomoGenerateFramebuffer();

#endif
