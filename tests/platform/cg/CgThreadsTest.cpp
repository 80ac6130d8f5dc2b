// Two threads, each with its own OpenGL context current (EGL, the displays of
// two renderers) and its own Cg context and programs, binding, setting and
// drawing at the same time: each gets its own programs' results, every time.
#include "GlTestSupport.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tomoGlContextProvider.h"

namespace tomo::test {
namespace {
const char* const Fragment =
    "float4 main(uniform float4 level, float4 position : WPOS) : COLOR { "
    "return level + float4(position.x, position.y, 0, 0); }";

// Draws `rounds` times with its own level on a context of its own; counts
// the pixels that are not what this thread's program gives.
void DrawOnOwnContext(int renderer, float level, int rounds, std::atomic<int>& bound,
                      std::atomic<long>& wrong, std::string& problem) {
  tomoGlContextProvider::SetThreadRenderer(renderer);
  std::unique_ptr<tomoGlContextProvider> context = tomoGlContextProvider::Open("CgThreadsTest", &problem);
  if (!context) {
    ++bound;
    return;
  }
  glewInit();
  {
    FloatTarget target(16, 8);
    setOrthoView(target, 0, 16, 0, 8);
    CGcontext cg = cgCreateContext();
    CGprogram program = cgCreateProgram(cg, CG_SOURCE, Fragment, CG_PROFILE_GLSLF, "main", nullptr);
    cgGLLoadProgram(program);
    CGparameter levelParameter = cgGetNamedParameter(program, "level");
    // Bound once: the binding is this thread's, whatever the other binds.
    cgGLBindProgram(program);
    // Both threads have bound their programs before either draws.
    ++bound;
    while (bound.load() < 2) std::this_thread::yield();
    for (int round = 0; round < rounds; ++round) {
      const float value = level + static_cast<float>(round);
      cgGLEnableProfile(CG_PROFILE_GLSLF);
      cgSetParameter4f(levelParameter, value, value, value, value);
      glClear(GL_COLOR_BUFFER_BIT);
      drawQuad(0, 16, 0, 8);
      cgGLDisableProfile(CG_PROFILE_GLSLF);
      const auto pixels = target.read();
      for (int j = 0; j < target.height(); ++j)
        for (int i = 0; i < target.width(); ++i) {
          const auto& p = pixels[static_cast<std::size_t>(j * target.width() + i)];
          if (p[0] != value + i + 0.5f || p[1] != value + j + 0.5f || p[2] != value) ++wrong;
        }
    }
    cgDestroyProgram(program);
    cgDestroyContext(cg);
  }
  context->Destroy();
  tomoGlContextProvider::SetThreadRenderer(-1);
}
}  // namespace

TEST(CgThreads, TwoThreadsWithTheirOwnContextsAndProgramsDrawTheirOwnResults) {
  std::atomic<long> wrong{0};
  std::atomic<int> bound{0};
  std::string problems[2];
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&, r] { DrawOnOwnContext(r, 100.0f * (r + 1), 200, bound, wrong, problems[r]); });
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(problems[0].empty()) << problems[0];
  ASSERT_TRUE(problems[1].empty()) << problems[1];
  EXPECT_EQ(wrong.load(), 0);
  CGerror error = CG_NO_ERROR;
  cgGetLastErrorString(&error);
  EXPECT_EQ(error, CG_NO_ERROR);
}

}  // namespace tomo::test
