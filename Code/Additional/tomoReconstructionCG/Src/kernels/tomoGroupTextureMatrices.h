#ifndef tomoGroupTextureMatrices_h
#define tomoGroupTextureMatrices_h

#include <Cg/cg.h>

// Loads the texture matrices of one group of projections: projection i gets
// `frustum` (the class's base projective matrix, column-major) times a rotation
// about the z axis by i * dtheta + angle degrees, the angle formed in single
// precision.  A grid point is thereby first rotated into the projection's frame,
// then projected onto the detector.  Each product is handed to
// `texMatrixParams[i]` from the GL texture matrix of the active unit, which is
// left holding the last one; the model-view matrix is current afterwards.
void tomoLoadGroupTextureMatrices(const float frustum[16], float angle, float dtheta,
                                  const CGparameter* texMatrixParams, int count);

#include <vector>

// Loads the texture matrices of the group whose first projection is
// `firstProjection` from `matrices` (16 floats per projection, column-major);
// a projection past the last takes the last one's matrix.
void tomoLoadProjectionTextureMatrices(const std::vector<float>& matrices, int firstProjection,
                                       const CGparameter* texMatrixParams, int count);

#endif
