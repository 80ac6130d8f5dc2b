#ifndef tomoSamplerRecord_h
#define tomoSamplerRecord_h

#include <GL/glew.h>

// One sampler of the current fragment program: what the compiler gave it and
// the texture the class feeds it.
struct tomoSamplerRecord {
  const char* Name;  // owned by the program; valid while the program exists
  int Unit;          // texture unit, 0 for GL_TEXTURE0
  GLenum Target;     // from the sampler's type; 0 for a type the class does not use
  GLuint Texture;    // 0 until assigned
};

#endif
