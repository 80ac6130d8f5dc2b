#ifndef tomoMakeGpuEngine_h
#define tomoMakeGpuEngine_h

#include <memory>

#include "tomoGpuContextDescription.h"
#include "tomoGpuEngine.h"

class tomoObject;

// The engine of `kind` for the GPU class that `description` describes: the
// layered engine, or the class's own per-slice engine (`layerOffset` is where
// the per-slice engine of tomoFDKSpeedUsingGpu starts its ring of layers).
std::unique_ptr<tomoGpuEngine> tomoMakeGpuEngine(tomoGpuEngineKind kind, const tomoObject* owner,
                                                 const tomoGpuContextDescription& description,
                                                 const tomoGpuEngineRun& run, int layerOffset = 0);

// What the two fan-beam classes draw: `slices` slices (one block each) of
// width x height pixels over fov (x0, x1, y0, y1) at depth 0, viewed between
// -orthoDepth and +orthoDepth, from projection rows of `channels` texels.
tomoGpuEngineRun tomoFanBeamEngineRun(int channels, int width, int height, int slices, const float fov[4],
                                      float orthoDepth, bool linearSampling, const float frustum[16],
                                      float dtheta);

#endif
