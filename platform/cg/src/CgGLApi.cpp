// The OpenGL binding of the Cg interface: profiles, binding, GL state matrices
// and textures.

#include "CgGLPipeline.h"
#include "CgRuntimeState.h"

#include <Cg/cgGL.h>

#include <algorithm>
#include <cmath>

using namespace tomo::cg;

namespace {

bool checkProfile(CGprofile profile, const char* fn) {
  if (isSupportedProfile(profile)) return true;
  setError(CG_INVALID_PROFILE_ERROR,
           std::string(fn) + ": profile " + std::to_string(profile) + " is not supported");
  return false;
}

_CGparameter* checkMatrix(CGparameter parameter, const char* fn) {
  _CGparameter* p = checkParameter(parameter, fn);
  if (!p) return nullptr;
  if (!p->info.type.matrix) {
    setError(CG_NOT_MATRIX_PARAM_ERROR,
             std::string(fn) + ": '" + p->info.name + "' is " + p->info.type.cgName() + ", not a matrix");
    return nullptr;
  }
  if (p->info.variability != CG_UNIFORM) {
    setError(CG_INVALID_PARAMETER_ERROR,
             std::string(fn) + ": '" + p->info.name + "' is not a uniform parameter");
    return nullptr;
  }
  return p;
}

_CGparameter* checkSampler(CGparameter parameter, const char* fn) {
  _CGparameter* p = checkParameter(parameter, fn);
  if (p && !p->info.type.isSampler()) {
    setError(CG_NOT_SAMPLER_PARAM_ERROR,
             std::string(fn) + ": '" + p->info.name + "' is " + p->info.type.cgName() + ", not a sampler");
    return nullptr;
  }
  return p;
}

// Row-major 4x4 helpers in double, so that an inverse keeps single precision.
using Matrix = double[16];

void multiply(const Matrix a, const Matrix b, Matrix out) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::copy(r, r + 16, out);
}

void transpose(Matrix m) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(m[i * 4 + j], m[j * 4 + i]);
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix.
bool invert(Matrix m) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0.0 || !std::isfinite(a[pivot][col])) return false;
    std::swap(a[pivot], a[col]);
    const double d = a[col][col];
    for (double& x : a[col]) x /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i * 4 + j] = a[i][j + 4];
  return true;
}

// The GL matrix as a Cg (row-major) matrix: GL returns it column after column.
void readGlMatrix(GLenum which, Matrix out) {
  GLfloat g[16];
  glGetFloatv(which, g);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = g[c * 4 + r];
}

void storeMatrix(_CGparameter* p, const float rowMajor[16]) {
  std::copy(rowMajor, rowMajor + 16, p->value);
  p->hasValue = true;
  CgGLPipeline::instance().parameterChanged(p);
}

}  // namespace

extern "C" {

CGprofile cgGLGetLatestProfile(CGGLenum profileType) {
  if (profileType == CG_GL_VERTEX) return CG_PROFILE_GLSLV;
  if (profileType == CG_GL_FRAGMENT) return CG_PROFILE_GLSLF;
  setError(CG_INVALID_ENUMERANT_ERROR,
           "cgGLGetLatestProfile: the profile type must be CG_GL_VERTEX or CG_GL_FRAGMENT");
  return CG_PROFILE_UNKNOWN;
}

CGbool cgGLIsProfileSupported(CGprofile profile) { return isSupportedProfile(profile) ? CG_TRUE : CG_FALSE; }

void cgGLSetOptimalOptions(CGprofile profile) {
  // The driver's GLSL compiler optimises on its own; there is nothing to select.
  checkProfile(profile, "cgGLSetOptimalOptions");
}

void cgGLLoadProgram(CGprogram program) {
  _CGprogram* p = checkProgram(program, "cgGLLoadProgram");
  if (p) p->loaded = true;  // the shader object was compiled when the program was created
}

CGbool cgGLIsProgramLoaded(CGprogram program) {
  _CGprogram* p = checkProgram(program, "cgGLIsProgramLoaded");
  return p && p->loaded ? CG_TRUE : CG_FALSE;
}

void cgGLBindProgram(CGprogram program) {
  const char* fn = "cgGLBindProgram";
  _CGprogram* p = checkProgram(program, fn);
  if (!p) return;
  if (!p->loaded) {
    setError(CG_PROGRAM_NOT_LOADED_ERROR,
             std::string(fn) + ": program '" + p->entry + "' has not been loaded");
    return;
  }
  CgGLPipeline::instance().bind(p, fn);
}

void cgGLUnbindProgram(CGprofile profile) {
  if (checkProfile(profile, "cgGLUnbindProgram"))
    CgGLPipeline::instance().unbind(profile, "cgGLUnbindProgram");
}

void cgGLEnableProfile(CGprofile profile) {
  if (checkProfile(profile, "cgGLEnableProfile"))
    CgGLPipeline::instance().setEnabled(profile, true, "cgGLEnableProfile");
}

void cgGLDisableProfile(CGprofile profile) {
  if (checkProfile(profile, "cgGLDisableProfile"))
    CgGLPipeline::instance().setEnabled(profile, false, "cgGLDisableProfile");
}

void cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform) {
  const char* fn = "cgGLSetStateMatrixParameter";
  _CGparameter* p = checkMatrix(parameter, fn);
  if (!p) return;
  if (matrix != CG_GL_MODELVIEW_MATRIX && matrix != CG_GL_PROJECTION_MATRIX &&
      matrix != CG_GL_TEXTURE_MATRIX && matrix != CG_GL_MODELVIEW_PROJECTION_MATRIX) {
    setError(CG_INVALID_ENUMERANT_ERROR, std::string(fn) + ": unknown matrix " + std::to_string(matrix));
    return;
  }
  if (transform != CG_GL_MATRIX_IDENTITY && transform != CG_GL_MATRIX_TRANSPOSE &&
      transform != CG_GL_MATRIX_INVERSE && transform != CG_GL_MATRIX_INVERSE_TRANSPOSE) {
    setError(CG_INVALID_ENUMERANT_ERROR,
             std::string(fn) + ": unknown transform " + std::to_string(transform));
    return;
  }
  if (!requireGl(fn)) return;
  Matrix m;
  switch (matrix) {
    case CG_GL_MODELVIEW_MATRIX:
      readGlMatrix(GL_MODELVIEW_MATRIX, m);
      break;
    case CG_GL_PROJECTION_MATRIX:
      readGlMatrix(GL_PROJECTION_MATRIX, m);
      break;
    // The texture matrix of the active texture unit.
    case CG_GL_TEXTURE_MATRIX:
      readGlMatrix(GL_TEXTURE_MATRIX, m);
      break;
    default: {
      Matrix mv;
      Matrix proj;
      readGlMatrix(GL_MODELVIEW_MATRIX, mv);
      readGlMatrix(GL_PROJECTION_MATRIX, proj);
      multiply(proj, mv, m);
      break;
    }
  }
  if (transform == CG_GL_MATRIX_INVERSE || transform == CG_GL_MATRIX_INVERSE_TRANSPOSE) {
    if (!invert(m)) {
      setError(CG_INVALID_PARAMETER_ERROR, std::string(fn) +
                                               ": the GL matrix is singular and has no inverse; '" +
                                               p->info.name + "' keeps its value");
      return;
    }
  }
  if (transform == CG_GL_MATRIX_TRANSPOSE || transform == CG_GL_MATRIX_INVERSE_TRANSPOSE) transpose(m);
  float rowMajor[16];
  for (int i = 0; i < 16; ++i) rowMajor[i] = static_cast<float>(m[i]);
  storeMatrix(p, rowMajor);
}

void cgGLSetMatrixParameterfr(CGparameter parameter, const float* matrix) {
  _CGparameter* p = checkMatrix(parameter, "cgGLSetMatrixParameterfr");
  if (!p) return;
  if (!matrix) {
    setError(CG_NULL_POINTER_ERROR, "cgGLSetMatrixParameterfr: the matrix is NULL");
    return;
  }
  storeMatrix(p, matrix);
}

void cgGLSetMatrixParameterfc(CGparameter parameter, const float* matrix) {
  _CGparameter* p = checkMatrix(parameter, "cgGLSetMatrixParameterfc");
  if (!p) return;
  if (!matrix) {
    setError(CG_NULL_POINTER_ERROR, "cgGLSetMatrixParameterfc: the matrix is NULL");
    return;
  }
  float rowMajor[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rowMajor[r * 4 + c] = matrix[c * 4 + r];
  storeMatrix(p, rowMajor);
}

void cgGLGetMatrixParameterfr(CGparameter parameter, float* matrix) {
  _CGparameter* p = checkMatrix(parameter, "cgGLGetMatrixParameterfr");
  if (!p) return;
  if (!matrix) {
    setError(CG_NULL_POINTER_ERROR, "cgGLGetMatrixParameterfr: the matrix is NULL");
    return;
  }
  std::copy(p->value, p->value + 16, matrix);
}

void cgGLSetTextureParameter(CGparameter parameter, unsigned int texture) {
  _CGparameter* p = checkSampler(parameter, "cgGLSetTextureParameter");
  if (p) p->texture = texture;
}

unsigned int cgGLGetTextureParameter(CGparameter parameter) {
  _CGparameter* p = checkSampler(parameter, "cgGLGetTextureParameter");
  return p ? p->texture : 0;
}

void cgGLEnableTextureParameter(CGparameter parameter) {
  const char* fn = "cgGLEnableTextureParameter";
  _CGparameter* p = checkSampler(parameter, fn);
  if (!p || !requireGl(fn)) return;
  // The unit stays active afterwards, as callers binding unit by unit expect.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p->info.textureUnit));
  glBindTexture(textureTarget(p->info.type), p->texture);
}

void cgGLDisableTextureParameter(CGparameter parameter) {
  const char* fn = "cgGLDisableTextureParameter";
  _CGparameter* p = checkSampler(parameter, fn);
  if (!p || !requireGl(fn)) return;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p->info.textureUnit));
  glBindTexture(textureTarget(p->info.type), 0);
}

unsigned int cgGLGetTextureEnum(CGparameter parameter) {
  _CGparameter* p = checkSampler(parameter, "cgGLGetTextureEnum");
  return p ? GL_TEXTURE0 + static_cast<unsigned int>(p->info.textureUnit) : 0;
}

}  // extern "C"
