// GPU set-up and teardown on each kind of OpenGL context: a GLUT window (where
// an X display opens) and EGL without a window.  Prints the time of one whole
// set-up and teardown (context, GLEW, framebuffer, both Cg programs) and the
// resident memory before and after 50 of them: a context or window left
// behind would cost megabytes per cycle.
// Runs with or without an X display: ./tomoGpuContextCycleBenchmark
#include <cstdio>
#include <string>

#include "BenchmarkSupport.h"
#include "tomoGlContextProvider.h"
#include "tomoGpuContext.h"
#include "tomoGpuContextDescription.h"
#include "tomoObject.h"

namespace {
class CycleOwner : public tomoObject {
 public:
  const char* GetClassname() const override { return "CycleOwner"; }
};

// One set-up and teardown as the fast cone-beam filter runs it; false when no
// context of the chosen kind can be opened.
bool Cycle(const tomoObject& owner, std::string* kind) {
  tomoGpuContext context(&owner, FastConeBeamContext);
  if (!context.initWindow()) return false;
  *kind = context.Window->Describe();
  context.initFBO(tomoGpuContext::View{256, 256, -1.0, 1.0, -1.0, 1.0, -10.0, 10.0});
  context.initCG();
  context.EnableFshader();
  context.EnableVshader();
  context.DestroyAll();
  return true;
}
}  // namespace

int main() {
  const int cycles = 50;
  CycleOwner owner;
  std::printf("%-70s %12s %14s %14s\n", "context", "ms/cycle", "RSS before kB", "growth kB");
  for (tomoGlContextChoice choice : {tomoGlContextChoice::GlutWindow, tomoGlContextChoice::Egl}) {
    tomoGlContextProvider::SetChoice(choice);
    std::string problem;
    std::string description;
    if (!tomoGlContextProvider::Probe(&description, &problem)) {
      std::printf("%-70s %s", choice == tomoGlContextChoice::Egl ? "EGL" : "GLUT window", problem.c_str());
      continue;
    }
    std::string kind;
    for (int i = 0; i < 3; ++i) Cycle(owner, &kind);  // the driver's caches, the programs' first compilation
    const long before = StatusKilobytes("VmRSS:");
    bool ok = true;
    const double seconds = Seconds([&] {
      for (int i = 0; i < cycles && ok; ++i) ok = Cycle(owner, &kind);
    });
    const long after = StatusKilobytes("VmRSS:");
    std::printf("%-70s %12.2f %14ld %+14ld\n", kind.c_str(), 1e3 * seconds / cycles, before, after - before);
  }
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::FromEnvironment);
  return 0;
}
