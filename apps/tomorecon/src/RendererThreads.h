#pragma once

namespace tomorecon {

// The software renderer's thread count for this process.  Mesa's llvmpipe
// reads LP_NUM_THREADS once, when the first OpenGL context is made, so this
// runs before that; a value the user set is kept.
class RendererThreads {
 public:
  // Sets LP_NUM_THREADS, unless set already, to the count that keeps the
  // processors busiest while `renderers` renderers draw slices of width x
  // height at once.
  static void Choose(int width, int height, int renderers = 1);
};

}  // namespace tomorecon
