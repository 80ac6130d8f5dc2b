// The backprojectors on the real driver: creating the textures, a whole group
// and a read-back leave no OpenGL error pending, and deleting a backprojector
// leaves no context current (its window and context are gone with it).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomo3DBackProjectionUsingGPU.h"
#include "tomoCurrentGlContext.h"

namespace {
template <class BackProjector>
void RunOneGroup(BackProjector* backProjector, int groupFloats, int slice, int sliceFloats) {
  ASSERT_TRUE(backProjector->CreateTexture());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after CreateTexture";

  std::vector<float> group(static_cast<std::size_t>(groupFloats), 1.0f);
  backProjector->InputProjectionData(group.data());
  backProjector->Rotate(30.0f);
  backProjector->Draw(slice);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after a group";

  std::vector<float> out(static_cast<std::size_t>(sliceFloats));
  backProjector->ReadResult(0, out.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after the read-back";
  EXPECT_GT(out[out.size() / 2], 0.0f);

  backProjector->Delete();
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());
}
}  // namespace

TEST(BackProjectorGlState, FanBeamLeavesNoErrorAndNoContext) {
  tomo2DBackProjectionUsingGPU* backProjector = new tomo2DBackProjectionUsingGPU();
  double fov[4] = {-1.0, 1.0, -1.0, 1.0};
  backProjector->SetParameter(64, 90, 1, 0.0, 360.0, 4.0, 8.0, 4.0, fov, 1, 32, 24);
  RunOneGroup(backProjector, 7 * 64, 0, 32 * 24);
}

TEST(BackProjectorGlState, ConeBeamLeavesNoErrorAndNoContext) {
  tomo3DBackProjectionUsingGPU* backProjector = new tomo3DBackProjectionUsingGPU();
  double fov[6] = {-1.0, 1.0, -1.0, 1.0, -0.5, 0.5};
  backProjector->SetParameter(40, 30, 90, 0.0, 360.0, 4.0, 8.0, 4.0, 3.0, 0.0f, 0.0f, fov, 2, 1, 20, 16, 4);
  RunOneGroup(backProjector, 8 * 40 * 30, 0, 20 * 16);
}
