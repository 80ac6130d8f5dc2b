#include "tomoGpuFootprint.h"

#include <initializer_list>

void tomoGpuFootprint::Add(std::initializer_list<long long> texels, long long count) {
  std::uint64_t bytes = sizeof(float);
  for (long long factor : texels)
    Overflows |= factor < 0 || __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(factor), &bytes);
  Overflows |= count < 0 || __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(count), &bytes);
  Overflows |= __builtin_add_overflow(Bytes, bytes, &Bytes);
}

tomoGpuFootprint tomoGpuFootprint::FanBeam(const tomoFanBeamGeometry& geometry, int width, int height,
                                           int slices) {
  tomoGpuFootprint footprint;
  footprint.Add({width, height}, static_cast<long long>(slices) + 1);
  footprint.Add({geometry.Channels}, 7);
  footprint.Sides = {{"the output width", width, Limit::RectangleTextureSize},
                     {"the output height", height, Limit::RectangleTextureSize},
                     {"the channel count", geometry.Channels, Limit::TextureSize}};
  return footprint;
}

tomoGpuFootprint tomoGpuFootprint::FastConeBeam(const tomoConeBeamGeometry& geometry, int width, int height,
                                                int blockSize) {
  tomoGpuFootprint footprint;
  const long long layers = static_cast<long long>(blockSize) + 1;
  footprint.Add({width, height, layers}, 1);
  footprint.Add({geometry.Columns, geometry.Rows}, 8);
  footprint.Sides = {{"the output width", width, Limit::Texture3DSize},
                     {"the output height", height, Limit::Texture3DSize},
                     {"the slices per block plus one", layers, Limit::Texture3DSize},
                     {"the detector column count", geometry.Columns, Limit::TextureSize},
                     {"the detector row count", geometry.Rows, Limit::TextureSize},
                     {"the projections of a group", 8, Limit::ArrayTextureLayers}};
  return footprint;
}

tomoGpuFootprint tomoGpuFootprint::ConeBeamBackProjector(const tomoConeBeamGeometry& geometry, int width,
                                                         int height, int blockSize) {
  tomoGpuFootprint footprint;
  footprint.Add({width, height}, static_cast<long long>(blockSize) + 1);
  footprint.Add({geometry.Columns, geometry.Rows}, 8);
  footprint.Sides = {{"the output width", width, Limit::RectangleTextureSize},
                     {"the output height", height, Limit::RectangleTextureSize},
                     {"the detector column count", geometry.Columns, Limit::TextureSize},
                     {"the detector row count", geometry.Rows, Limit::TextureSize}};
  return footprint;
}

tomoGpuFootprint tomoGpuFootprint::LayeredFanBeam(const tomoFanBeamGeometry& geometry, int width, int height,
                                                  int slices) {
  tomoGpuFootprint footprint;
  footprint.Add({width, height, slices}, 1);
  footprint.Add({geometry.Channels}, 2LL * 7 * slices);
  footprint.Sides = {{"the output width", width, Limit::TextureSize},
                     {"the output height", height, Limit::TextureSize},
                     {"the channel count", geometry.Channels, Limit::TextureSize}};
  return footprint;
}

tomoGpuFootprint tomoGpuFootprint::LayeredConeBeam(const tomoConeBeamGeometry& geometry, int width,
                                                   int height, int blockSize) {
  tomoGpuFootprint footprint;
  footprint.Add({width, height, blockSize}, 1);
  footprint.Add({geometry.Columns, geometry.Rows}, 2 * 8);
  footprint.Sides = {{"the output width", width, Limit::TextureSize},
                     {"the output height", height, Limit::TextureSize},
                     {"the detector column count", geometry.Columns, Limit::TextureSize},
                     {"the detector row count", geometry.Rows, Limit::TextureSize},
                     {"the projections of a group", 8, Limit::ArrayTextureLayers}};
  return footprint;
}
