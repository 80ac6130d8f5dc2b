// Where a GPU object's context comes from: the process-wide choice and the
// kinds opened in its order.  Apart from the interface's own members so that
// the interface does not depend on the kinds that implement it.
#include "tomoGlContextProvider.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tomoEglContext.h"
#include "tomoGlutWindow.h"

namespace {
std::atomic<tomoGlContextChoice> ChoiceSetting{tomoGlContextChoice::FromEnvironment};

const char* const ChoiceVariable = "TOMO_GL_CONTEXT";

// The renderer whose display this thread's contexts are made on; -1: none.
thread_local int ThreadRenderer = -1;

// Who forced a kind, for the messages.
std::string ForcedBy(tomoGlContextChoice choice) {
  if (ChoiceSetting.load() != tomoGlContextChoice::FromEnvironment) {
    return "forced by tomoGlContextProvider::SetChoice";
  }
  return std::string("forced by ") + ChoiceVariable + "=" +
         (choice == tomoGlContextChoice::Egl ? "egl" : "glut");
}
}  // namespace

void tomoGlContextProvider::SetChoice(tomoGlContextChoice choice) { ChoiceSetting.store(choice); }

void tomoGlContextProvider::SetThreadRenderer(int renderer) { ThreadRenderer = renderer < 0 ? -1 : renderer; }

bool tomoGlContextProvider::AllowsThreadRenderers() {
  tomoGlContextChoice choice = tomoGlContextChoice::Automatic;
  std::string problem;
  return EffectiveChoice(&choice, &problem) && choice != tomoGlContextChoice::GlutWindow;
}

bool tomoGlContextProvider::EffectiveChoice(tomoGlContextChoice* choice, std::string* problem) {
  const tomoGlContextChoice setting = ChoiceSetting.load();
  if (setting != tomoGlContextChoice::FromEnvironment) {
    *choice = setting;
    return true;
  }
  const char* value = std::getenv(ChoiceVariable);
  if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0) {
    *choice = tomoGlContextChoice::Automatic;
  } else if (std::strcmp(value, "glut") == 0) {
    *choice = tomoGlContextChoice::GlutWindow;
  } else if (std::strcmp(value, "egl") == 0) {
    *choice = tomoGlContextChoice::Egl;
  } else {
    *problem =
        std::string("GPU set-up: ") + ChoiceVariable + " is '" + value + "': it must be auto, glut or egl.\n";
    return false;
  }
  return true;
}

std::unique_ptr<tomoGlContextProvider> tomoGlContextProvider::Open(const char* title, std::string* problem) {
  if (ThreadRenderer >= 0) {
    std::string eglProblem;
    auto context = std::make_unique<tomoEglContext>();
    if (context->Create(&eglProblem, ThreadRenderer)) {
      return context;
    }
    *problem = "GPU set-up: no OpenGL context through EGL for renderer " +
               std::to_string(ThreadRenderer + 1) + ": " + eglProblem + ".\n";
    return nullptr;
  }
  tomoGlContextChoice choice = tomoGlContextChoice::Automatic;
  if (!EffectiveChoice(&choice, problem)) {
    return nullptr;
  }
  std::string glutProblem;
  if (choice != tomoGlContextChoice::Egl) {
    auto window = std::make_unique<tomoGlutWindow>();
    if (window->Create(title, &glutProblem)) {
      return window;
    }
    if (choice == tomoGlContextChoice::GlutWindow) {
      *problem = "GPU set-up: " + glutProblem + " for a GLUT window (" + ForcedBy(choice) +
                 "); without an X display, let the library use EGL (" + ChoiceVariable +
                 "=auto or egl) or run under a virtual X server (for example xvfb-run).\n";
      return nullptr;
    }
  }
  std::string eglProblem;
  auto context = std::make_unique<tomoEglContext>();
  if (context->Create(&eglProblem)) {
    return context;
  }
  if (choice == tomoGlContextChoice::Egl) {
    *problem = "GPU set-up: no OpenGL context through EGL (" + ForcedBy(choice) + "): " + eglProblem + ".\n";
  } else {
    *problem = "GPU set-up: no OpenGL context: a GLUT window failed (" + glutProblem + "), and so did EGL (" +
               eglProblem + ").\n";
  }
  return nullptr;
}

bool tomoGlContextProvider::Probe(std::string* description, std::string* problem, std::string* renderer) {
  std::unique_ptr<tomoGlContextProvider> context = Open("tomoReconstructionCG", problem);
  if (!context) {
    return false;
  }
  const auto text = [](GLenum name) {
    const GLubyte* value = glGetString(name);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("unknown");
  };
  *description = context->Describe() + ": " + text(GL_RENDERER) + ", OpenGL " + text(GL_VERSION);
  if (renderer) *renderer = text(GL_RENDERER);
  return true;
}
