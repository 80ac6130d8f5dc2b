#include "tomoGroupTextureMatrices.h"

#include <GL/glew.h>
#include <Cg/cgGL.h>

void tomoLoadGroupTextureMatrices(const float frustum[16], float angle, float dtheta,
                                  const CGparameter* texMatrixParams, int count) {
  glMatrixMode(GL_TEXTURE);
  for (int i = 0; i < count; ++i) {
    const float degrees = static_cast<float>(i) * dtheta + angle;
    glLoadIdentity();
    glMultMatrixf(frustum);
    glRotated(static_cast<double>(degrees), 0.0, 0.0, 1.0);
    cgGLSetStateMatrixParameter(texMatrixParams[i], CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  }
  glMatrixMode(GL_MODELVIEW);
}

void tomoLoadProjectionTextureMatrices(const std::vector<float>& matrices, int firstProjection,
                                       const CGparameter* texMatrixParams, int count) {
  const int projections = static_cast<int>(matrices.size() / 16);
  for (int i = 0; i < count; ++i) {
    const int p = firstProjection + i < projections ? firstProjection + i : projections - 1;
    cgGLSetMatrixParameterfc(texMatrixParams[i], matrices.data() + static_cast<std::size_t>(p) * 16);
  }
}
