// The context, program, reflection and error functions of the Cg interface.

#include "CgGLPipeline.h"
#include "CgLexer.h"
#include "CgParser.h"
#include "CgRuntimeState.h"

#include <algorithm>
#include <cstring>
#include <sstream>

using namespace tomo::cg;

namespace {

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  std::string log(static_cast<size_t>(length), '\0');
  glGetShaderInfoLog(shader, length, nullptr, &log[0]);
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::string numbered(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  int n = 1;
  while (std::getline(in, line)) out << n++ << ": " << line << "\n";
  return out.str();
}

// The first error of a compiler's log (else its first line), for an error
// text of one line; the whole log goes to the listing.
std::string firstError(const std::string& log) {
  std::istringstream in(log);
  std::string first;
  for (std::string line; std::getline(in, line);) {
    if (first.empty()) first = line;
    if (line.find("error") != std::string::npos) return line;
  }
  return first;
}

void destroyProgram(_CGprogram* p) {
  CgGLPipeline::forgetEverywhere(p);
  if (p->shader && ownsCurrentGl(*p)) glDeleteShader(p->shader);
  unregisterProgram(p);
}

}  // namespace

extern "C" {

CGcontext cgCreateContext(void) {
  auto* c = new _CGcontext;
  registerContext(c);
  return c;
}

void cgDestroyContext(CGcontext context) {
  _CGcontext* c = checkContext(context, "cgDestroyContext");
  if (!c) return;
  for (auto& p : c->programs) destroyProgram(p.get());
  unregisterContext(c);
  delete c;
}

CGbool cgIsContext(CGcontext context) { return isLiveContext(context) ? CG_TRUE : CG_FALSE; }

const char* cgGetLastListing(CGcontext context) {
  _CGcontext* c = checkContext(context, "cgGetLastListing");
  return c ? c->listing.c_str() : "";
}

CGerror cgGetError(void) { return takeError(nullptr); }

const char* cgGetLastErrorString(CGerror* error) {
  thread_local std::string text;
  const CGerror code = takeError(&text);
  if (error) *error = code;
  if (text.empty()) text = cgGetErrorString(code);
  return text.c_str();
}

const char* cgGetErrorString(CGerror error) {
  switch (error) {
    case CG_NO_ERROR:
      return "no error";
    case CG_COMPILER_ERROR:
      return "the program does not compile (see the compiler listing)";
    case CG_INVALID_PARAMETER_ERROR:
      return "the parameter cannot be used this way";
    case CG_INVALID_PROFILE_ERROR:
      return "the profile is not supported";
    case CG_INVALID_CONTEXT_HANDLE_ERROR:
      return "invalid context handle";
    case CG_INVALID_PROGRAM_HANDLE_ERROR:
      return "invalid program handle";
    case CG_INVALID_PARAM_HANDLE_ERROR:
      return "invalid parameter handle";
    case CG_INVALID_ENUMERANT_ERROR:
      return "invalid enumerant";
    case CG_INVALID_VALUE_TYPE_ERROR:
      return "the value does not fit the type of the parameter";
    case CG_NOT_MATRIX_PARAM_ERROR:
      return "the parameter is not a matrix";
    case CG_NOT_SAMPLER_PARAM_ERROR:
      return "the parameter is not a sampler";
    case CG_PROGRAM_NOT_LOADED_ERROR:
      return "the program has not been loaded";
    case CG_PROGRAM_LINK_ERROR:
      return "the programs could not be linked";
    case CG_NO_GL_CONTEXT_ERROR:
      return "no OpenGL context is current";
    case CG_NULL_POINTER_ERROR:
      return "a NULL pointer was given";
  }
  return "unknown error";
}

CGprogram cgCreateProgram(CGcontext context, CGenum programType, const char* program, CGprofile profile,
                          const char* entry, const char** args) {
  const char* fn = "cgCreateProgram";
  _CGcontext* c = checkContext(context, fn);
  if (!c) return nullptr;
  if (programType != CG_SOURCE) {
    setError(CG_INVALID_ENUMERANT_ERROR, std::string(fn) + ": only CG_SOURCE programs can be compiled");
    return nullptr;
  }
  if (!program) {
    setError(CG_NULL_POINTER_ERROR, std::string(fn) + ": the program text is NULL");
    return nullptr;
  }
  if (!isSupportedProfile(profile)) {
    setError(CG_INVALID_PROFILE_ERROR,
             std::string(fn) + ": profile " + std::to_string(profile) + " is not supported");
    return nullptr;
  }
  const std::string entryName = entry ? entry : "main";
  const Stage stage = profile == CG_PROFILE_GLSLV ? Stage::Vertex : Stage::Fragment;
  const char* stageName = stage == Stage::Vertex ? "vertex" : "fragment";
  c->listing.clear();

  Translation translation;
  try {
    if (args && args[0])
      throw CompileError(std::string("compiler option '") + args[0] + "' is not supported");
    CgParser parser(CgLexer::tokenize(program));
    const TranslationUnit unit = parser.parseTranslationUnit();
    translation = CgTranslator::translate(unit, stage, entryName);
  } catch (const CompileError& e) {
    c->listing = e.listing() + "\n";
    setError(CG_COMPILER_ERROR, std::string(fn) + ": the " + stageName + " program '" + entryName +
                                    "' does not compile: " + e.listing());
    return nullptr;
  }

  if (!requireGl(fn)) return nullptr;
  const GLuint shader = glCreateShader(stage == Stage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = translation.glsl.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  const std::string log = shaderLog(shader);
  if (!ok) {
    glDeleteShader(shader);
    c->listing = "(0) : error: the GLSL compiler rejected the code generated for '" + entryName +
                 "' (its line numbers refer to the generated code below):\n" + log + "\n" +
                 numbered(translation.glsl);
    setError(CG_COMPILER_ERROR, std::string(fn) + ": the GLSL compiler rejected the " + stageName +
                                    " program '" + entryName + "': " + firstError(log) +
                                    " (the listing has the whole log)");
    return nullptr;
  }
  if (!log.empty()) c->listing = "(0) : warning from the GLSL compiler: " + log + "\n";

  auto p = std::make_unique<_CGprogram>();
  p->context = c;
  p->profile = profile;
  p->source = program;
  p->entry = entryName;
  p->glsl = translation.glsl;
  p->shader = shader;
  p->glContext = currentGlContext();
  for (const ReflectedParameter& r : translation.parameters) {
    auto param = std::make_unique<_CGparameter>();
    param->program = p.get();
    param->info = r;
    p->parameters.push_back(std::move(param));
  }
  _CGprogram* raw = p.get();
  c->programs.push_back(std::move(p));
  registerProgram(raw);
  return raw;
}

void cgDestroyProgram(CGprogram program) {
  _CGprogram* p = checkProgram(program, "cgDestroyProgram");
  if (!p) return;
  destroyProgram(p);
  auto& owned = p->context->programs;
  owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const auto& q) { return q.get() == p; }),
              owned.end());
}

CGbool cgIsProgram(CGprogram program) { return isLiveProgram(program) ? CG_TRUE : CG_FALSE; }

CGprofile cgGetProgramProfile(CGprogram program) {
  _CGprogram* p = checkProgram(program, "cgGetProgramProfile");
  return p ? p->profile : CG_PROFILE_UNKNOWN;
}

const char* cgGetProgramString(CGprogram program, CGenum which) {
  _CGprogram* p = checkProgram(program, "cgGetProgramString");
  if (!p) return "";
  switch (which) {
    case CG_PROGRAM_SOURCE:
      return p->source.c_str();
    case CG_PROGRAM_ENTRY:
      return p->entry.c_str();
    case CG_COMPILED_PROGRAM:
      return p->glsl.c_str();
    default:
      setError(CG_INVALID_ENUMERANT_ERROR,
               "cgGetProgramString: unknown program string " + std::to_string(which));
      return "";
  }
}

CGparameter cgGetFirstLeafParameter(CGprogram program, CGenum nameSpace) {
  _CGprogram* p = checkProgram(program, "cgGetFirstLeafParameter");
  if (!p) return nullptr;
  if (nameSpace == CG_GLOBAL) return nullptr;  // programs share no global parameters
  if (nameSpace != CG_PROGRAM) {
    setError(CG_INVALID_ENUMERANT_ERROR,
             "cgGetFirstLeafParameter: the namespace must be CG_PROGRAM or CG_GLOBAL");
    return nullptr;
  }
  return p->parameters.empty() ? nullptr : p->parameters.front().get();
}

CGparameter cgGetNextLeafParameter(CGparameter parameter) {
  _CGparameter* param = checkParameter(parameter, "cgGetNextLeafParameter");
  if (!param) return nullptr;
  const auto& list = param->program->parameters;
  for (size_t i = 0; i + 1 < list.size(); ++i)
    if (list[i].get() == param) return list[i + 1].get();
  return nullptr;
}

CGparameter cgGetNamedParameter(CGprogram program, const char* name) {
  _CGprogram* p = checkProgram(program, "cgGetNamedParameter");
  if (!p) return nullptr;
  if (!name) {
    setError(CG_NULL_POINTER_ERROR, "cgGetNamedParameter: the name is NULL");
    return nullptr;
  }
  for (const auto& param : p->parameters)
    if (param->info.name == name) return param.get();
  return nullptr;
}

const char* cgGetParameterName(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterName");
  return p ? p->info.name.c_str() : nullptr;
}

CGtype cgGetParameterType(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterType");
  return p ? p->info.type.cgType() : CG_UNKNOWN_TYPE;
}

CGresource cgGetParameterBaseResource(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterBaseResource");
  return p ? p->info.baseResource : CG_UNDEFINED;
}

CGresource cgGetParameterResource(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterResource");
  return p ? p->info.resource : CG_UNDEFINED;
}

unsigned long cgGetParameterResourceIndex(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterResourceIndex");
  return p ? p->info.resourceIndex : 0;
}

CGdirection cgGetParameterDirection(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterDirection");
  return p ? p->info.direction : CG_IN;
}

CGvariability cgGetParameterVariability(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterVariability");
  return p ? p->info.variability : CG_VARYING;
}

const char* cgGetParameterSemantic(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterSemantic");
  return p ? p->info.semantic.c_str() : "";
}

CGprogram cgGetParameterProgram(CGparameter parameter) {
  _CGparameter* p = checkParameter(parameter, "cgGetParameterProgram");
  return p ? p->program : nullptr;
}

static void setFloats(CGparameter parameter, const float* values, int count, const char* fn) {
  _CGparameter* p = checkParameter(parameter, fn);
  if (!p) return;
  if (p->info.variability != CG_UNIFORM) {
    setError(CG_INVALID_PARAMETER_ERROR,
             std::string(fn) + ": '" + p->info.name + "' is not a uniform parameter");
    return;
  }
  const Type& t = p->info.type;
  if (t.matrix || t.isSampler() || !t.isFloating() || count > t.size) {
    setError(CG_INVALID_VALUE_TYPE_ERROR, std::string(fn) + ": " + std::to_string(count) +
                                              (count == 1 ? " value does" : " values do") + " not fit '" +
                                              p->info.name + "' of type " + t.cgName());
    return;
  }
  std::copy(values, values + count, p->value);
  p->hasValue = true;
  CgGLPipeline::instance().parameterChanged(p);
}

void cgSetParameter1f(CGparameter parameter, float x) {
  const float v[] = {x};
  setFloats(parameter, v, 1, "cgSetParameter1f");
}

void cgSetParameter2f(CGparameter parameter, float x, float y) {
  const float v[] = {x, y};
  setFloats(parameter, v, 2, "cgSetParameter2f");
}

void cgSetParameter3f(CGparameter parameter, float x, float y, float z) {
  const float v[] = {x, y, z};
  setFloats(parameter, v, 3, "cgSetParameter3f");
}

void cgSetParameter4f(CGparameter parameter, float x, float y, float z, float w) {
  const float v[] = {x, y, z, w};
  setFloats(parameter, v, 4, "cgSetParameter4f");
}

const char* cgGetTypeString(CGtype type) {
  switch (type) {
    case CG_FLOAT:
      return "float";
    case CG_FLOAT2:
      return "float2";
    case CG_FLOAT3:
      return "float3";
    case CG_FLOAT4:
      return "float4";
    case CG_FLOAT4x4:
      return "float4x4";
    case CG_HALF:
      return "half";
    case CG_HALF2:
      return "half2";
    case CG_HALF3:
      return "half3";
    case CG_HALF4:
      return "half4";
    case CG_HALF4x4:
      return "half4x4";
    case CG_INT:
      return "int";
    case CG_BOOL:
      return "bool";
    case CG_SAMPLER1D:
      return "sampler1D";
    case CG_SAMPLER2D:
      return "sampler2D";
    case CG_SAMPLER3D:
      return "sampler3D";
    case CG_SAMPLERRECT:
      return "samplerRECT";
    case CG_SAMPLER1DARRAY:
      return "sampler1DARRAY";
    case CG_SAMPLER2DARRAY:
      return "sampler2DARRAY";
    case CG_UNKNOWN_TYPE:
      break;
  }
  return "unknown";
}

const char* cgGetProfileString(CGprofile profile) {
  switch (profile) {
    case CG_PROFILE_GLSLV:
      return "glslv";
    case CG_PROFILE_GLSLF:
      return "glslf";
    case CG_PROFILE_UNKNOWN:
      break;
  }
  return "unknown";
}

const char* cgGetResourceString(CGresource resource) {
  thread_local std::string text;
  if (resource >= CG_TEXUNIT0 && resource <= CG_TEXUNIT15)
    return (text = "TEXUNIT" + std::to_string(resource - CG_TEXUNIT0)).c_str();
  if (resource >= CG_TEXCOORD0 && resource <= CG_TEXCOORD7)
    return (text = "TEXCOORD" + std::to_string(resource - CG_TEXCOORD0)).c_str();
  switch (resource) {
    case CG_C:
      return "C";
    case CG_POSITION0:
      return "POSITION0";
    case CG_COLOR0:
      return "COLOR0";
    case CG_COLOR1:
      return "COLOR1";
    case CG_NORMAL0:
      return "NORMAL0";
    case CG_DEPTH0:
      return "DEPTH0";
    case CG_WPOS:
      return "WPOS";
    case CG_LAYER:
      return "LAYER";
    default:
      break;
  }
  return "UNDEFINED";
}

}  // extern "C"
