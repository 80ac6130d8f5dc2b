#include "CgGLPipeline.h"

#include <set>

namespace tomo::cg {

namespace {
// Every thread's pipeline, for forgetEverywhere.
std::mutex PipelinesMutex;
std::set<CgGLPipeline*>& pipelines() {
  static std::set<CgGLPipeline*> set;
  return set;
}
}  // namespace

CgGLPipeline::CgGLPipeline() {
  std::lock_guard<std::mutex> lock(PipelinesMutex);
  pipelines().insert(this);
}

CgGLPipeline::~CgGLPipeline() {
  std::lock_guard<std::mutex> lock(PipelinesMutex);
  pipelines().erase(this);
}

CgGLPipeline& CgGLPipeline::instance() {
  thread_local CgGLPipeline pipeline;
  return pipeline;
}

void CgGLPipeline::forgetEverywhere(_CGprogram* program) {
  CgGLPipeline& own = instance();
  const bool gl = ownsCurrentGl(*program);
  std::lock_guard<std::mutex> lock(PipelinesMutex);
  for (CgGLPipeline* pipeline : pipelines()) {
    std::lock_guard<std::mutex> working(pipeline->Mutex);
    pipeline->forget(program, pipeline == &own && gl);
  }
}

void CgGLPipeline::bind(_CGprogram* program, const char* function) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (program->profile == CG_PROFILE_GLSLV)
    BoundVertex = program;
  else
    BoundFragment = program;
  update(function);
}

void CgGLPipeline::unbind(CGprofile profile, const char* function) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (profile == CG_PROFILE_GLSLV)
    BoundVertex = nullptr;
  else
    BoundFragment = nullptr;
  update(function);
}

void CgGLPipeline::setEnabled(CGprofile profile, bool enabled, const char* function) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (profile == CG_PROFILE_GLSLV)
    VertexEnabled = enabled;
  else
    FragmentEnabled = enabled;
  update(function);
}

void CgGLPipeline::update(const char* function) {
  const Key wanted{VertexEnabled ? BoundVertex : nullptr, FragmentEnabled ? BoundFragment : nullptr};
  if (!wanted.first && !wanted.second) {
    if (Active.first || Active.second) {
      if (currentGlContext() && glUseProgram) glUseProgram(0);
      Active = wanted;
    }
    return;
  }
  if (!requireGl(function)) return;
  Link* link = linkFor(wanted, function);
  if (!link) {
    // Never leave a stale program in place when the wanted one cannot be used.
    glUseProgram(0);
    Active = Key{nullptr, nullptr};
    return;
  }
  glUseProgram(link->program);
  upload(*link);
  Active = wanted;
}

CgGLPipeline::Link* CgGLPipeline::linkFor(const Key& key, const char* function) {
  auto found = Links.find(key);
  if (found != Links.end()) return &found->second;

  Link link;
  link.program = glCreateProgram();
  if (key.first) glAttachShader(link.program, key.first->shader);
  if (key.second) glAttachShader(link.program, key.second->shader);
  glLinkProgram(link.program);
  GLint ok = GL_FALSE;
  glGetProgramiv(link.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(link.program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(link.program, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    glDeleteProgram(link.program);
    std::string names;
    if (key.first) names += "vertex program '" + key.first->entry + "'";
    if (key.second)
      names += std::string(names.empty() ? "" : " and ") + "fragment program '" + key.second->entry + "'";
    setError(CG_PROGRAM_LINK_ERROR,
             std::string(function) + ": the GLSL linker rejected " + names + ":\n" + log);
    return nullptr;
  }

  glUseProgram(link.program);
  for (_CGprogram* stage : {key.first, key.second}) {
    if (!stage) continue;
    for (const auto& param : stage->parameters) {
      if (param->info.variability != CG_UNIFORM) continue;
      const GLint location = glGetUniformLocation(link.program, param->info.glslName.c_str());
      if (location < 0) continue;  // not used by the program: the driver removed it
      if (param->info.type.isSampler())
        glUniform1i(location, param->info.textureUnit);
      else
        link.uniforms.emplace_back(param.get(), location);
    }
  }
  return &Links.emplace(key, std::move(link)).first->second;
}

void CgGLPipeline::uploadValue(const _CGparameter& p, GLint location) {
  const Type& t = p.info.type;
  if (t.matrix) {
    // Cg rows become GLSL columns: the GLSL matrix is the transpose (see CgTranslator).
    glUniformMatrix4fv(location, 1, GL_FALSE, p.value);
    return;
  }
  switch (t.size) {
    case 1:
      glUniform1fv(location, 1, p.value);
      break;
    case 2:
      glUniform2fv(location, 1, p.value);
      break;
    case 3:
      glUniform3fv(location, 1, p.value);
      break;
    default:
      glUniform4fv(location, 1, p.value);
      break;
  }
}

void CgGLPipeline::upload(const Link& link) const {
  for (const auto& [param, location] : link.uniforms)
    if (param->hasValue) uploadValue(*param, location);
}

void CgGLPipeline::parameterChanged(_CGparameter* parameter) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!currentGlContext() || !glUseProgram)
    return;  // stored; uploaded when a program holding it becomes current
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  if (current == 0) return;
  for (const auto& [key, link] : Links) {
    if (static_cast<GLint>(link.program) != current) continue;
    if (key.first != parameter->program && key.second != parameter->program) continue;
    for (const auto& [param, location] : link.uniforms)
      if (param == parameter) uploadValue(*param, location);
  }
}

void CgGLPipeline::forget(_CGprogram* program, bool gl) {
  const bool wasActive = Active.first == program || Active.second == program;
  if (BoundVertex == program) BoundVertex = nullptr;
  if (BoundFragment == program) BoundFragment = nullptr;
  if (wasActive && gl) {
    glUseProgram(0);
    Active = Key{nullptr, nullptr};
  }
  for (auto it = Links.begin(); it != Links.end();) {
    if (it->first.first == program || it->first.second == program) {
      // Outside its GL context the object went, or goes, with that context.
      if (gl) glDeleteProgram(it->second.program);
      it = Links.erase(it);
    } else
      ++it;
  }
  if (wasActive && gl)
    update("cgDestroyProgram");
  else if (wasActive)
    Active = Key{nullptr, nullptr};
}

}  // namespace tomo::cg
