#ifndef tomoGpuEngineChoice_h
#define tomoGpuEngineChoice_h

#include <string>
#include <vector>

#include "tomoGpuEngineKind.h"

// What the layered engine needs of an OpenGL context beyond what every
// engine needs, checked against `version` (GL_VERSION's text, e.g. "3.3
// (Compatibility Profile) Mesa 22.3.6") and the context's extension names:
// empty where all of it is there, else what is missing, the items joined by
// ", " (e.g. "GL_ARB_shader_viewport_layer_array (gl_Layer in a vertex
// program)").
std::string tomoLayeredEngineMissing(const std::string& version, const std::vector<std::string>& extensions);

// What the tiled engine needs of the same (no layered target, no gl_Layer).
std::string tomoTiledEngineMissing(const std::string& version, const std::vector<std::string>& extensions);

// The same for the driver the GPU objects get here, asked once per process
// by opening a context as they open theirs.  Empty where the layered engine
// runs, and where no context can be opened (the objects then say why
// themselves).
const std::string& tomoLayeredEngineMissingHere();
// What the driver here lacks for `kind` (Layered or Tiled; empty for the others).
const std::string& tomoEngineMissingHere(tomoGpuEngineKind kind);

// The engine that runs for a class set to `asked`: `asked`, or PerSlice where
// Layered or Tiled is asked for and the driver lacks what it needs (the volume is the
// same bit for bit; only the time differs).  Asks the driver only for Layered.
tomoGpuEngineKind tomoEngineThatRuns(tomoGpuEngineKind asked);

// The engine a run uses and why, for summaries: "layered", "per-slice", or
// "per-slice (the driver lacks ...)" when Layered was asked for.
std::string tomoEngineThatRunsText(tomoGpuEngineKind asked);

#endif
