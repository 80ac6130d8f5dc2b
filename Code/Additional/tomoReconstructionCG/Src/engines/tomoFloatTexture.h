#ifndef tomoFloatTexture_h
#define tomoFloatTexture_h

#include <GL/glew.h>

#include "tomoGpuResources.h"

// The single-channel float textures of every engine, made one way: bound to
// `Target` on the active unit, the given filter for minification and
// magnification, the given wrap mode on every axis, texture environment
// GL_REPLACE, level 0 defined from `data` (null: undefined content).  GL
// errors are left pending for the engine's one check after all its textures.
struct tomoFloatTexture {
  GLenum Target = GL_TEXTURE_2D;
  GLint InternalFormat = GL_LUMINANCE32F_ARB;
  int Width = 1;
  int Height = 1;  // 1-D textures: ignored; 1-D array textures: layers
  int Depth = 1;   // 3-D and array textures: depth or layers
  GLint Filter = GL_NEAREST;
  GLint Wrap = GL_CLAMP;

  tomoGLTexture Make(const float* data = nullptr) const;
};

#endif
