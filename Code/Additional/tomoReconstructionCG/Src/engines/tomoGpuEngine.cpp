#include "tomoGpuEngine.h"

const char* tomoGpuEngineKindName(tomoGpuEngineKind kind) {
  switch (kind) {
    case tomoGpuEngineKind::Layered:
      return "layered";
    case tomoGpuEngineKind::PerSlice:
      return "per-slice";
    case tomoGpuEngineKind::Native:
      return "native";
    case tomoGpuEngineKind::Tiled:
      return "tiled";
  }
  return "layered";
}

tomoGpuEngine::tomoGpuEngine(int groupSize, const tomoGpuEngineRun& run)
    : Group(groupSize), RunSettings(run) {}

tomoGpuEngine::~tomoGpuEngine() = default;

bool tomoGpuEngine::Start() {
  if (!initWindow()) {
    return false;
  }
  initFBO();
  initCG();
  if (!CreateTexture()) {
    return false;
  }
  AttachFBO();
  EnableFshader();
  EnableVshader();
  return true;
}

void tomoGpuEngine::ReadBack(int firstBlock, int blocks, float* out) {
  const std::size_t sliceSize = static_cast<std::size_t>(RunSettings.Width) * RunSettings.Height;
  for (int b = firstBlock; b < firstBlock + blocks; ++b) {
    const int slices = RunSettings.Blocks.SlicesIn(b);
    for (int i = 0; i < slices; ++i) {
      ReadSlice(b, i, out);
      out += sliceSize;
    }
  }
}
