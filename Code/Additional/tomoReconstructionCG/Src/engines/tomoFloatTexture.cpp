#include "tomoFloatTexture.h"

tomoGLTexture tomoFloatTexture::Make(const float* data) const {
  tomoGLTexture texture = tomoGenerateTexture();
  glBindTexture(Target, texture.get());
  glTexParameteri(Target, GL_TEXTURE_MIN_FILTER, Filter);
  glTexParameteri(Target, GL_TEXTURE_MAG_FILTER, Filter);
  glTexParameteri(Target, GL_TEXTURE_WRAP_S, Wrap);
  if (Target != GL_TEXTURE_1D) {
    glTexParameteri(Target, GL_TEXTURE_WRAP_T, Wrap);
  }
  if (Target == GL_TEXTURE_3D || Target == GL_TEXTURE_2D_ARRAY_EXT) {
    glTexParameteri(Target, GL_TEXTURE_WRAP_R, Wrap);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  switch (Target) {
    case GL_TEXTURE_1D:
      glTexImage1D(Target, 0, InternalFormat, Width, 0, GL_LUMINANCE, GL_FLOAT, data);
      break;
    case GL_TEXTURE_3D:
    case GL_TEXTURE_2D_ARRAY_EXT:
      glTexImage3D(Target, 0, InternalFormat, Width, Height, Depth, 0, GL_LUMINANCE, GL_FLOAT, data);
      break;
    default:
      glTexImage2D(Target, 0, InternalFormat, Width, Height, 0, GL_LUMINANCE, GL_FLOAT, data);
      break;
  }
  return texture;
}
