#include "tomoGpuContext.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tomoReportError.h"

tomoGpuContext::tomoGpuContext(const tomoObject* owner, const tomoGpuContextDescription& description)
    : Description(description), Owner(owner) {}

tomoGpuContext::~tomoGpuContext() { DestroyAll(); }

void tomoGpuContext::Report(const std::string& message) const { tomoReportError(Owner, message); }

bool tomoGpuContext::initWindow() {
  Window.reset();
  std::string problem;
  Window = tomoGlContextProvider::Open("Qem", &problem);
  if (!Window) {
    Report(problem);
    return false;
  }
  tomoReportDebug(Owner, Description.ClassName,
                  "GPU set-up: OpenGL context from " + Window->Describe() + "\n");

  // GLEW's entry points are the process's, loaded by one thread at a time
  // (renderers open their contexts on threads of their own).
  static std::mutex glewMutex;
  GLenum glewStatus = GLEW_OK;
  {
    std::lock_guard<std::mutex> lock(glewMutex);
    glewStatus = glewInit();
  }
  if (glewStatus != GLEW_OK && !Window->AcceptsGlewStatus(glewStatus)) {
    Report(reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
    std::exit(-1);
  }

  if (!glewIsSupported("GL_VERSION_2_0 GL_EXT_framebuffer_object")) {
    if (Description.MissingExtensionsAreFatal) {
      Report("Required extensions not supported.\n");
      std::exit(-1);
    }
    Report("Required extensions(GL_VERSION_2_0 GL_EXT_framebuffer_object) not supported.\n");
  }
  return true;
}

void tomoGpuContext::initFBO(const View& view) {
  Framebuffer = tomoGenerateFramebuffer();
  if (Description.RestoresFramebufferBinding) {
    _bindCurrentFBO();
  } else {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer.get());
  }
  if (!glIsFramebufferEXT(Framebuffer.get())) {
    CheckForCgError("glBindFramebufferEXT");
  }
  if (Description.RestoresFramebufferBinding) {
    _unBind();
  }

  glViewport(0, 0, view.Width, view.Height);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.Left, view.Right, view.Bottom, view.Top, view.Near, view.Far);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void tomoGpuContext::initCG() {
  CgContext.reset(cgCreateContext());
  CheckForCgError("creating context");

  FragmentProfile = cgGLGetLatestProfile(CG_GL_FRAGMENT);
  cgGLSetOptimalOptions(FragmentProfile);
  CheckForCgError("selecting fragment profile");

  FragmentProgram.reset(cgCreateProgram(CgContext.get(), CG_SOURCE, Description.FragmentProgramText,
                                        FragmentProfile, "fShader", nullptr));
  CheckForCgError("creating fragment program ");

  cgGLLoadProgram(FragmentProgram.get());
  CheckForCgError("loading fragment program");

  using Lookup = tomoGpuContextDescription::PreResultLookup;
  if (Description.PreResultTex == Lookup::BeforeScan) {
    PreResultTexParam = cgGetNamedParameter(FragmentProgram.get(), "preResultTex");
  }

  _scanTexParams(FragmentProgram.get());
  CheckForCgError("scan Texture Params");

  if (Description.PreResultTex == Lookup::AfterScan) {
    PreResultTexParam = cgGetNamedParameter(FragmentProgram.get(), "preResultTex");
  }
  FragmentParams.clear();
  for (const char* const* name = Description.CheckedFragmentParameters; name && *name; ++name) {
    FragmentParams.push_back(cgGetNamedParameter(FragmentProgram.get(), *name));
    CheckForCgError("could not get fragment parameter");
  }

  VertexProfile = cgGLGetLatestProfile(CG_GL_VERTEX);
  cgGLSetOptimalOptions(VertexProfile);
  CheckForCgError("selecting vertex profile");

  VertexProgram.reset(cgCreateProgram(CgContext.get(), CG_SOURCE, Description.VertexProgramText,
                                      VertexProfile, "vShader", nullptr));
  CheckForCgError("creating vertex program ");

  cgGLLoadProgram(VertexProgram.get());
  CheckForCgError("loading vertex program");

  for (int i = 0; i < Description.TexMatrixCount; ++i) {
    const std::string name = "texMatrix" + std::to_string(i);
    TexMatrixParams[i] = cgGetNamedParameter(VertexProgram.get(), name.c_str());
    if (TexMatrixParams[i] == nullptr) {
      CheckForCgError("get texture Matrix Param");
    }
  }

  MvpMatrixParam = cgGetNamedParameter(VertexProgram.get(), "mvpMatrix");
  CheckForCgError("could not get vertex parameter");
}

void tomoGpuContext::_scanTexParams(CGprogram program) {
  // The table describes the current fragment program only: its records point
  // at that program's parameter names.
  TexParams.clear();
  for (CGparameter parameter = cgGetFirstLeafParameter(program, CG_PROGRAM); parameter != nullptr;
       parameter = cgGetNextLeafParameter(parameter)) {
    if (cgGetParameterBaseResource(parameter) != CG_TEXUNIT0) {
      continue;
    }
    GLenum target = 0;
    switch (cgGetParameterType(parameter)) {
      case CG_SAMPLER1D:
        target = GL_TEXTURE_1D;
        break;
      case CG_SAMPLER2D:
        target = GL_TEXTURE_2D;
        break;
      case CG_SAMPLER3D:
        target = GL_TEXTURE_3D;
        break;
      case CG_SAMPLERRECT:
        target = GL_TEXTURE_RECTANGLE_ARB;
        break;
      case CG_SAMPLER2DARRAY:
        target = Description.RecognizesArraySamplers ? GL_TEXTURE_2D_ARRAY_EXT : 0;
        break;
      case CG_SAMPLER1DARRAY:
        target = GL_TEXTURE_1D_ARRAY_EXT;
        break;
      default:
        target = 0;
        break;
    }
    const int unit = static_cast<int>(cgGetParameterResource(parameter)) - static_cast<int>(CG_TEXUNIT0);
    TexParams.push_back(tomoSamplerRecord{cgGetParameterName(parameter), unit, target, 0});
  }
}

void tomoGpuContext::_setTexture(const char* name, GLuint texture) {
  for (tomoSamplerRecord& record : TexParams) {
    if (std::string(record.Name) == name) {
      record.Texture = texture;
      return;
    }
  }
  std::fprintf(stderr, "Error setting texture '%s'\n", name);
}

void tomoGpuContext::_bindTextures() {
  for (const tomoSamplerRecord& record : TexParams) {
    glActiveTextureARB(GL_TEXTURE0 + record.Unit);
    glBindTexture(record.Target, record.Texture);
  }
}

void tomoGpuContext::CheckForCgError(const char* situation) {
  CGerror error = CG_NO_ERROR;
  const char* text = cgGetLastErrorString(&error);
  if (error == CG_NO_ERROR) {
    return;
  }
  Report(std::string(" ") + situation + ": " + (text ? text : "") + "\n,");
  if (error == CG_COMPILER_ERROR) {
    const char* listing = CgContext ? cgGetLastListing(CgContext.get()) : nullptr;
    Report(std::string(listing ? listing : "") + "\n");
  }
  std::exit(1);
}

const char* tomoGpuContext::FramebufferStatusMessage(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return nullptr;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      return "CheckFramebufferStatus() ERROR:\n\t GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT\n";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT\n";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT\n";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT\n";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      return "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_UNSUPPORTED_EXT\n";
    default:
      return "CheckFramebufferStatus() ERROR:\n\tUnknown ERROR\n";
  }
}

bool tomoGpuContext::CheckFBOStatus() {
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  // Only the default framebuffer of a context without one (EGL without a
  // surface) is undefined.  The fast cone-beam filter tests the binding it
  // restored, the default framebuffer, which a window's context has complete;
  // nothing is ever drawn into it, so its absence is no fault.
  if (status == GL_FRAMEBUFFER_UNDEFINED) {
    return true;
  }
  const char* message = FramebufferStatusMessage(status);
  if (message == nullptr) {
    return true;
  }
  Report(message);
  return false;
}

void tomoGpuContext::EnableFshader() {
  if (Description.EnablesProfileBeforeBinding) {
    cgGLEnableProfile(FragmentProfile);
    cgGLBindProgram(FragmentProgram.get());
  } else {
    cgGLBindProgram(FragmentProgram.get());
    cgGLEnableProfile(FragmentProfile);
  }
}

void tomoGpuContext::EnableVshader() {
  if (Description.EnablesProfileBeforeBinding) {
    cgGLEnableProfile(VertexProfile);
    cgGLBindProgram(VertexProgram.get());
  } else {
    cgGLBindProgram(VertexProgram.get());
    cgGLEnableProfile(VertexProfile);
  }
  cgGLSetStateMatrixParameter(MvpMatrixParam, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
}

void tomoGpuContext::Bind() { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer.get()); }

void tomoGpuContext::_bindCurrentFBO() {
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  SavedFramebuffer = binding;
  if (static_cast<GLint>(Framebuffer.get()) != SavedFramebuffer) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer.get());
  }
}

void tomoGpuContext::_unBind() {
  if (SavedFramebuffer != static_cast<GLint>(Framebuffer.get())) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(SavedFramebuffer));
  }
}

void tomoGpuContext::BeginTeardown() {
  // Another GPU object's context may have become current since the set-up; the
  // GL names below belong to this one.
  if (Window) {
    Window->MakeCurrent();
  }
  FragmentProgram.reset();
  VertexProgram.reset();
  CgContext.reset();
  // The table's names pointed into the destroyed program.
  TexParams.clear();
  PreResultTexParam = nullptr;
  MvpMatrixParam = nullptr;
  for (CGparameter& parameter : TexMatrixParams) {
    parameter = nullptr;
  }
  FragmentParams.clear();
  if (IsLive()) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }
}

void tomoGpuContext::EndTeardown() { Window.reset(); }

GLenum tomoGpuContext::AccumulatorInternalFormat() {
  return GLEW_NV_float_buffer ? GL_FLOAT_R32_NV : GL_LUMINANCE32F_ARB;
}
