/*
 * Cg runtime interface of the bundled runtime layer.
 *
 * The layer compiles Cg source text (the subset the library's programs are
 * written in) to GLSL 1.20 and lets the OpenGL driver compile it; programs are
 * reflected from the parsed source.  All functions must be called on the thread
 * whose OpenGL context is current, like the rest of the GL work.
 */
#ifndef TOMO_PLATFORM_CG_CG_H
#define TOMO_PLATFORM_CG_CG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _CGcontext* CGcontext;
typedef struct _CGprogram* CGprogram;
typedef struct _CGparameter* CGparameter;
typedef int CGbool;

#define CG_FALSE ((CGbool)0)
#define CG_TRUE ((CGbool)1)

typedef enum {
  CG_NO_ERROR = 0,
  CG_COMPILER_ERROR = 1,
  CG_INVALID_PARAMETER_ERROR = 2,
  CG_INVALID_PROFILE_ERROR = 3,
  CG_INVALID_CONTEXT_HANDLE_ERROR = 4,
  CG_INVALID_PROGRAM_HANDLE_ERROR = 5,
  CG_INVALID_PARAM_HANDLE_ERROR = 6,
  CG_INVALID_ENUMERANT_ERROR = 7,
  CG_INVALID_VALUE_TYPE_ERROR = 8,
  CG_NOT_MATRIX_PARAM_ERROR = 9,
  CG_NOT_SAMPLER_PARAM_ERROR = 10,
  CG_PROGRAM_NOT_LOADED_ERROR = 11,
  CG_PROGRAM_LINK_ERROR = 12,
  CG_NO_GL_CONTEXT_ERROR = 13,
  CG_NULL_POINTER_ERROR = 14
} CGerror;

typedef enum {
  CG_UNKNOWN = 4096,
  CG_SOURCE = 4112,
  CG_OBJECT = 4113,
  CG_COMPILED_PROGRAM = 4114,
  CG_PROGRAM_SOURCE = 4115,
  CG_PROGRAM_ENTRY = 4116,
  CG_PROGRAM = 4117,
  CG_GLOBAL = 4118
} CGenum;

typedef enum {
  CG_UNKNOWN_TYPE = 0,
  CG_FLOAT = 1045,
  CG_FLOAT2 = 1046,
  CG_FLOAT3 = 1047,
  CG_FLOAT4 = 1048,
  CG_FLOAT4x4 = 1064,
  CG_HALF = 1025,
  CG_HALF2 = 1026,
  CG_HALF3 = 1027,
  CG_HALF4 = 1028,
  CG_HALF4x4 = 1044,
  CG_INT = 1093,
  CG_BOOL = 1114,
  CG_SAMPLER1D = 1065,
  CG_SAMPLER2D = 1066,
  CG_SAMPLER3D = 1067,
  CG_SAMPLERRECT = 1068,
  CG_SAMPLER1DARRAY = 1138,
  CG_SAMPLER2DARRAY = 1139
} CGtype;

typedef enum {
  CG_UNDEFINED = 3256,
  CG_C = 2178,
  CG_TEXUNIT0 = 2048,
  CG_TEXUNIT1,
  CG_TEXUNIT2,
  CG_TEXUNIT3,
  CG_TEXUNIT4,
  CG_TEXUNIT5,
  CG_TEXUNIT6,
  CG_TEXUNIT7,
  CG_TEXUNIT8,
  CG_TEXUNIT9,
  CG_TEXUNIT10,
  CG_TEXUNIT11,
  CG_TEXUNIT12,
  CG_TEXUNIT13,
  CG_TEXUNIT14,
  CG_TEXUNIT15,
  CG_POSITION0 = 2200,
  CG_COLOR0 = 2210,
  CG_COLOR1 = 2211,
  CG_NORMAL0 = 2190,
  CG_DEPTH0 = 2250,
  CG_TEXCOORD0 = 2220,
  CG_TEXCOORD1,
  CG_TEXCOORD2,
  CG_TEXCOORD3,
  CG_TEXCOORD4,
  CG_TEXCOORD5,
  CG_TEXCOORD6,
  CG_TEXCOORD7,
  CG_WPOS = 2240,
  /* Vertex output: the layer of a layered render target the primitive goes to. */
  CG_LAYER = 2260
} CGresource;

typedef enum { CG_PROFILE_UNKNOWN = 6145, CG_PROFILE_GLSLV = 7007, CG_PROFILE_GLSLF = 7008 } CGprofile;

typedef enum { CG_IN = 4097, CG_OUT = 4098, CG_INOUT = 4099 } CGdirection;

typedef enum { CG_VARYING = 4101, CG_UNIFORM = 4102 } CGvariability;

/* Contexts */
CGcontext cgCreateContext(void);
void cgDestroyContext(CGcontext context);
CGbool cgIsContext(CGcontext context);
/* Compiler listing of the last program created in the context (empty when none). */
const char* cgGetLastListing(CGcontext context);

/* Errors: the pending error is returned and cleared. */
CGerror cgGetError(void);
const char* cgGetLastErrorString(CGerror* error);
const char* cgGetErrorString(CGerror error);

/* Programs */
CGprogram cgCreateProgram(CGcontext context, CGenum programType, const char* program, CGprofile profile,
                          const char* entry, const char** args);
void cgDestroyProgram(CGprogram program);
CGbool cgIsProgram(CGprogram program);
CGprofile cgGetProgramProfile(CGprogram program);
/* CG_PROGRAM_SOURCE, CG_PROGRAM_ENTRY, or CG_COMPILED_PROGRAM (the generated GLSL). */
const char* cgGetProgramString(CGprogram program, CGenum which);

/* Parameters (reflection from the parsed program) */
CGparameter cgGetFirstLeafParameter(CGprogram program, CGenum nameSpace);
CGparameter cgGetNextLeafParameter(CGparameter parameter);
CGparameter cgGetNamedParameter(CGprogram program, const char* name);
const char* cgGetParameterName(CGparameter parameter);
CGtype cgGetParameterType(CGparameter parameter);
CGresource cgGetParameterBaseResource(CGparameter parameter);
CGresource cgGetParameterResource(CGparameter parameter);
unsigned long cgGetParameterResourceIndex(CGparameter parameter);
CGdirection cgGetParameterDirection(CGparameter parameter);
CGvariability cgGetParameterVariability(CGparameter parameter);
const char* cgGetParameterSemantic(CGparameter parameter);
CGprogram cgGetParameterProgram(CGparameter parameter);
void cgSetParameter1f(CGparameter parameter, float x);
void cgSetParameter2f(CGparameter parameter, float x, float y);
void cgSetParameter3f(CGparameter parameter, float x, float y, float z);
void cgSetParameter4f(CGparameter parameter, float x, float y, float z, float w);

/* Names of enumerants, for messages. */
const char* cgGetTypeString(CGtype type);
const char* cgGetProfileString(CGprofile profile);
const char* cgGetResourceString(CGresource resource);

#ifdef __cplusplus
}
#endif

#endif
