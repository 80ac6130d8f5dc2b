#include "tomoForwardProjectionUsingGPU.h"

#include <algorithm>
#include <vector>

#include "tomoRayProjector.h"
#include "tomoRayScatter.h"
#include "tomoUsableProcessors.h"

namespace {
// Threads of the ray-driven transpose: each keeps a volume of partial sums,
// so their number is held to 8 (7 volumes beside the output).
int ScatterWorkers() { return std::max(1, std::min(8, tomoUsableProcessors())); }
}  // namespace

tomoForwardProjectionUsingGPU::tomoForwardProjectionUsingGPU() = default;

tomoForwardProjectionUsingGPU::~tomoForwardProjectionUsingGPU() = default;

void tomoForwardProjectionUsingGPU::PrintSelf(std::ostream&) {}

std::size_t tomoForwardProjectionUsingGPU::GetProjectionSize() const {
  return static_cast<std::size_t>(Views.Columns) * Views.Rows * Views.Views.size();
}

std::uint64_t tomoForwardProjectionUsingGPU::GetGpuBytes() const {
  const int slab = SlabLimit > 0 ? std::min(SlabLimit, Grid.Slices) : Grid.Slices;
  const int views = static_cast<int>(Views.Views.size());
  const int chunk = ViewChunkLimit > 0 ? std::min(ViewChunkLimit, views) : views;
  return tomoRayProjector::GpuBytes(Views, Grid, slab, chunk);
}

std::uint64_t tomoForwardProjectionUsingGPU::GetTransposeHostBytes(tomoTransposeKind kind) const {
  if (kind != tomoTransposeKind::RayDriven) {
    return 0;
  }
  const int views = static_cast<int>(Views.Views.size());
  const int shares = std::max(0, std::min(ScatterWorkers(), views) - 1);
  return 4u * static_cast<std::uint64_t>(Grid.Size()) * static_cast<std::uint64_t>(shares);
}

bool tomoForwardProjectionUsingGPU::CreateTexture() {
  Engine.reset();
  std::unique_ptr<tomoRayProjector> engine(new tomoRayProjector(this, Views, Grid));
  engine->SetSlabLimit(SlabLimit);
  engine->SetViewChunkLimit(ViewChunkLimit);
  if (!engine->Start()) {
    return false;
  }
  Engine = std::move(engine);
  return true;
}

void tomoForwardProjectionUsingGPU::ToClassLayout(const float* engine, float* out) const {
  std::copy(engine, engine + GetProjectionSize(), out);
}

void tomoForwardProjectionUsingGPU::FromClassLayout(const float* in, float* engine) const {
  std::copy(in, in + GetProjectionSize(), engine);
}

void tomoForwardProjectionUsingGPU::Project(const float* volume, float* projections) {
  if (UsesEngineLayout()) {
    Engine->Project(volume, projections);
    return;
  }
  std::vector<float> engine(GetProjectionSize());
  Engine->Project(volume, engine.data());
  ToClassLayout(engine.data(), projections);
}

void tomoForwardProjectionUsingGPU::BackProject(const float* projections, float* volume) {
  if (UsesEngineLayout()) {
    BackProjectViews(projections, volume, {});
    return;
  }
  std::vector<float> engine(GetProjectionSize());
  FromClassLayout(projections, engine.data());
  BackProjectViews(engine.data(), volume, {});
}

void tomoForwardProjectionUsingGPU::ProjectViews(const float* volume, float* projections,
                                                 const std::vector<int>& views) {
  Engine->Project(volume, projections, views);
}

void tomoForwardProjectionUsingGPU::BackProjectViews(const float* projections, float* volume,
                                                     const std::vector<int>& views) {
  if (Transpose == tomoTransposeKind::RayDriven) {
    tomoRayScatter(Views, Grid, Engine->SlabSlices(), projections, volume, views, ScatterWorkers());
    return;
  }
  Engine->BackProject(projections, volume, views);
}
