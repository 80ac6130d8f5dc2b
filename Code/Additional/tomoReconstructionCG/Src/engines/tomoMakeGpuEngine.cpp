#include "tomoMakeGpuEngine.h"

#include <algorithm>

#include "tomoConeBeamCopyBackEngine.h"
#include "tomoFDKGpuEngine.h"
#include "tomoFanBeamGpuEngine.h"
#include "tomoGpuEngineChoice.h"
#include "tomoLayeredGpuEngine.h"
#include "tomoNativeEngine.h"
#include "tomoReportError.h"
#include "tomoTiledGpuEngine.h"

std::unique_ptr<tomoGpuEngine> tomoMakeGpuEngine(tomoGpuEngineKind kind, const tomoObject* owner,
                                                 const tomoGpuContextDescription& description,
                                                 const tomoGpuEngineRun& run, int layerOffset) {
  if (kind == tomoGpuEngineKind::Native) {
    return std::unique_ptr<tomoGpuEngine>(
        new tomoNativeEngine(owner, description.ClassName, description.TexMatrixCount, run));
  }
  // A driver that cannot run the layered engine gets the per-slice one:
  // the same volume, more slowly, where the other would fail to start.
  if ((kind == tomoGpuEngineKind::Layered || kind == tomoGpuEngineKind::Tiled) &&
      tomoEngineThatRuns(kind) != kind) {
    tomoReportDebug(owner, "tomoGpuEngine",
                    "the per-slice engine draws: the driver lacks " + tomoEngineMissingHere(kind));
    kind = tomoGpuEngineKind::PerSlice;
  }
  if (kind == tomoGpuEngineKind::Tiled) {
    return std::unique_ptr<tomoGpuEngine>(new tomoTiledGpuEngine(owner, description, run));
  }
  if (kind == tomoGpuEngineKind::Layered) {
    return std::unique_ptr<tomoGpuEngine>(new tomoLayeredGpuEngine(owner, description, run));
  }
  if (&description == &FastConeBeamContext) {
    return std::unique_ptr<tomoGpuEngine>(new tomoFDKGpuEngine(owner, run, layerOffset));
  }
  if (&description == &ConeBeamBackProjectorContext) {
    return std::unique_ptr<tomoGpuEngine>(new tomoConeBeamCopyBackEngine(owner, description, run));
  }
  return std::unique_ptr<tomoGpuEngine>(new tomoFanBeamGpuEngine(owner, description, run));
}

tomoGpuEngineRun tomoFanBeamEngineRun(int channels, int width, int height, int slices, const float fov[4],
                                      float orthoDepth, bool linearSampling, const float frustum[16],
                                      float dtheta) {
  tomoGpuEngineRun run;
  run.ProjectionColumns = channels;
  run.ProjectionRows = 1;
  run.LinearSampling = linearSampling;
  run.Width = width;
  run.Height = height;
  const double view[6] = {
      fov[0], fov[1], fov[2], fov[3], -static_cast<double>(orthoDepth), static_cast<double>(orthoDepth)};
  std::copy(view, view + 6, run.View);
  std::copy(fov, fov + 4, run.Quad);
  run.SliceDepths.assign(slices > 0 ? static_cast<std::size_t>(slices) : 0, 0.0f);
  run.Blocks = tomoVolumeBlocks::Plan(slices, slices);
  std::copy(frustum, frustum + 16, run.Frustum);
  run.Dtheta = dtheta;
  return run;
}
