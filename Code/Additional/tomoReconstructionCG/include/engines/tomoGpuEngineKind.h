#ifndef tomoGpuEngineKind_h
#define tomoGpuEngineKind_h

// How a GPU class accumulates its slices; every filter class and backprojector
// takes one (the default is Layered).  The two GPU kinds give bit-identical
// volumes: the same programs' sums in the same order, only the drawing
// differs.  Native computes the same sums on the processor, without OpenGL.
enum class tomoGpuEngineKind {
  // One draw per group of projections covers every slice of a block: each
  // slice's quad goes to its own layer of a layered float target, which adds
  // the group's sum to the layer by additive blending.  The driver pays its
  // fixed cost per draw and per framebuffer change once per group.
  Layered,
  // One draw per slice per group, as the classes were first built: a render
  // target copied back into the slice's accumulator, or (tomoFDKSpeedUsingGpu)
  // a 3-D texture whose layers take turns as source and target.
  PerSlice,
  // No GPU and no OpenGL context: the programs' sums computed on the
  // processor's vector units by threads of the process (tomoNativeEngine);
  // the same volumes as the GPU kinds to float rounding, not bit for bit.
  Native,
  // The slices of a block side by side as tiles of one large float target,
  // each voxel's position formed from its window position within its tile
  // (tomoTiledGpuEngine): many rasteriser tiles per group; the layered
  // engine's volumes to float rounding, not bit for bit.
  Tiled
};

// Name of a kind: "layered", "per-slice", "native" or "tiled".
const char* tomoGpuEngineKindName(tomoGpuEngineKind kind);

#endif
