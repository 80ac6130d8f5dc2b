#ifndef tomoGpuFootprint_h
#define tomoGpuFootprint_h

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tomoConeBeamGeometry.h"
#include "tomoFanBeamGeometry.h"

// What a filter's GPU side allocates for one run: the bytes of all its
// textures (one 32-bit float per texel) and every texture side that a driver
// limit bounds.  The formulas follow the textures the engines create, so a
// caller that sizes its memory and checks the driver's limits with them
// follows any change of an engine.
struct tomoGpuFootprint {
  // The driver limit that bounds a side.
  enum class Limit {
    TextureSize,           // 1-D and 2-D textures, width and height of array textures
    RectangleTextureSize,  // rectangle textures
    Texture3DSize,         // every side of a 3-D texture
    ArrayTextureLayers     // layers of an array texture
  };

  struct Side {
    const char* What;  // the quantity that sets it, e.g. "the output width"
    long long Texels;
    Limit Bound;
  };

  std::uint64_t Bytes = 0;
  // The byte count does not fit in 64 bits (Bytes is then meaningless).
  bool Overflows = false;
  std::vector<Side> Sides;

  // Both fan-beam filters (one engine): `slices` rectangle accumulators of
  // width x height and a render target of that size, seven 1-D projection
  // textures of one texel per channel.
  static tomoGpuFootprint FanBeam(const tomoFanBeamGeometry& geometry, int width, int height, int slices);
  // tomoFDKSpeedUsingGpu: one 3-D accumulator of width x height x
  // (blockSize + 1) layers and one eight-layer array of projections.
  static tomoGpuFootprint FastConeBeam(const tomoConeBeamGeometry& geometry, int width, int height,
                                       int blockSize);
  // tomoCBFDKReconCFGPU through tomo3DBackProjectionUsingGPU: blockSize
  // rectangle accumulators and a render target of width x height, eight 2-D
  // projection textures.
  static tomoGpuFootprint ConeBeamBackProjector(const tomoConeBeamGeometry& geometry, int width, int height,
                                                int blockSize);

  // The layered engine of any class: the slices of a block (fan beam: every
  // slice) in 2-D array textures of width x height, split over several where
  // they are more than an array holds layers, and two copies of the
  // projection textures (fan beam: seven 1-D rows per slice; cone beam: eight
  // images).
  static tomoGpuFootprint LayeredFanBeam(const tomoFanBeamGeometry& geometry, int width, int height,
                                         int slices);
  static tomoGpuFootprint LayeredConeBeam(const tomoConeBeamGeometry& geometry, int width, int height,
                                          int blockSize);

 private:
  // Adds `count` textures of the product of `texels` floats.
  void Add(std::initializer_list<long long> texels, long long count);
};

#endif
