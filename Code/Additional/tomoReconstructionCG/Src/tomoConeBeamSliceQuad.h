#ifndef tomoConeBeamSliceQuad_h
#define tomoConeBeamSliceQuad_h

#include <GL/glew.h>

// Both cone-beam engines draw slice k of the volume as the field of view's x-y
// rectangle at minus the height (k + 0.5) dz + zOffset + zCentre of the slice's
// centre (zOffset + zCentre being z min), formed in double and drawn in single.
inline void tomoDrawConeBeamSliceQuad(float x0, float x1, float y0, float y1, int k, double dz,
                                      double zOffset, double zCentre)
{
  const float z = static_cast<float>(-((k + 0.5) * dz + zOffset + zCentre));
  glBegin(GL_QUADS);
  glVertex4f(x0, y0, z, 1.0f);
  glVertex4f(x1, y0, z, 1.0f);
  glVertex4f(x1, y1, z, 1.0f);
  glVertex4f(x0, y1, z, 1.0f);
  glEnd();
}

#endif
