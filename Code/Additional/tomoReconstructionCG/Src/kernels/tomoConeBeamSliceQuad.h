#ifndef tomoConeBeamSliceQuad_h
#define tomoConeBeamSliceQuad_h

#include <vector>

// Every cone-beam engine draws slice k of the volume as the field of view's
// x-y rectangle at minus the height (k + 0.5) dz + zOffset + zCentre of the
// slice's centre (zOffset + zCentre being z min), formed in double and drawn
// in single.  The depths of all `slices` slices, in order.
inline std::vector<float> tomoConeBeamSliceDepths(int slices, double dz, double zOffset, double zCentre) {
  std::vector<float> depths(slices > 0 ? static_cast<std::size_t>(slices) : 0);
  for (int k = 0; k < slices; ++k)
    depths[static_cast<std::size_t>(k)] = static_cast<float>(-((k + 0.5) * dz + zOffset + zCentre));
  return depths;
}

#endif
