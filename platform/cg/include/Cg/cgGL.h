/*
 * OpenGL binding of the bundled Cg runtime layer.
 *
 * Vertex and fragment programs are bound separately, as with any Cg profile;
 * the layer links the pair that is bound and enabled into one GL program
 * (each pair once) and makes it current, so the pipeline in use always
 * matches the last bind/enable calls.
 */
#ifndef TOMO_PLATFORM_CG_CGGL_H
#define TOMO_PLATFORM_CG_CGGL_H

#include <Cg/cg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  CG_GL_MATRIX_IDENTITY = 0,
  CG_GL_MATRIX_TRANSPOSE = 1,
  CG_GL_MATRIX_INVERSE = 2,
  CG_GL_MATRIX_INVERSE_TRANSPOSE = 3,
  CG_GL_MODELVIEW_MATRIX = 4,
  CG_GL_PROJECTION_MATRIX = 5,
  CG_GL_TEXTURE_MATRIX = 6,
  CG_GL_MODELVIEW_PROJECTION_MATRIX = 7,
  CG_GL_VERTEX = 8,
  CG_GL_FRAGMENT = 9
} CGGLenum;

CGprofile cgGLGetLatestProfile(CGGLenum profileType);
CGbool cgGLIsProfileSupported(CGprofile profile);
void cgGLSetOptimalOptions(CGprofile profile);

void cgGLLoadProgram(CGprogram program);
CGbool cgGLIsProgramLoaded(CGprogram program);
void cgGLBindProgram(CGprogram program);
void cgGLUnbindProgram(CGprofile profile);
void cgGLEnableProfile(CGprofile profile);
void cgGLDisableProfile(CGprofile profile);

/* Reads the named GL matrix (with the transform applied) at the moment of the call. */
void cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform);
/* Sets a float4x4 from 16 values given row after row. */
void cgGLSetMatrixParameterfr(CGparameter parameter, const float* matrix);
/* Sets a float4x4 from 16 values given column after column. */
void cgGLSetMatrixParameterfc(CGparameter parameter, const float* matrix);
/* Reads a float4x4 back, row after row. */
void cgGLGetMatrixParameterfr(CGparameter parameter, float* matrix);

/* Samplers: the texture is remembered; enabling binds it to the sampler's unit and target. */
void cgGLSetTextureParameter(CGparameter parameter, unsigned int texture);
unsigned int cgGLGetTextureParameter(CGparameter parameter);
void cgGLEnableTextureParameter(CGparameter parameter);
void cgGLDisableTextureParameter(CGparameter parameter);
/* GL_TEXTURE0 + the unit the compiler gave the sampler. */
unsigned int cgGLGetTextureEnum(CGparameter parameter);

#ifdef __cplusplus
}
#endif

#endif
