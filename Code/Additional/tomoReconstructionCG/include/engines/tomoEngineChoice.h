#ifndef tomoEngineChoice_h
#define tomoEngineChoice_h

#include <string>

#include "tomoGpuEngineKind.h"

// The engine a run without an explicit choice should take on this machine:
// the processor engine where OpenGL renders in software (the renderer names
// llvmpipe, softpipe, swrast or SwiftShader) or where no OpenGL context can
// be made, and the layered GPU engine where a graphics processor renders.
struct tomoEngineChoice {
  tomoGpuEngineKind Kind = tomoGpuEngineKind::Layered;
  // Why, for a user: "the OpenGL renderer is llvmpipe (...), a software
  // rasteriser", "no OpenGL context can be made: ...".
  std::string Reason;
};

// Opens an OpenGL context once per process (the first call) to ask its
// renderer; later calls give the same answer.
tomoEngineChoice tomoChooseEngine();

// Whether a GL_RENDERER string names a software rasteriser.
bool tomoIsSoftwareRenderer(const std::string& renderer);

#endif
