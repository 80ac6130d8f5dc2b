#ifndef tomoFencedCopies_h
#define tomoFencedCopies_h

#include <GL/glew.h>

// The two copies of an engine's projection textures that groups take turns
// in, and the fence after the last draw from each: a group is uploaded into
// the copy whose draws are finished, so an upload never waits for the group
// being drawn.  The fences are deleted by Release, which the engine calls
// with its textures while its context is current (a destructor could run
// without it).
class tomoFencedCopies {
 public:
  tomoFencedCopies() = default;
  tomoFencedCopies(const tomoFencedCopies&) = delete;
  tomoFencedCopies& operator=(const tomoFencedCopies&) = delete;

  // Back to the state before the first group (the fences released).
  void Reset() {
    Release();
    Generation = -1;
    CurrentCopy = 0;
    DrawnSinceFence = false;
  }
  // A draw from the current copy was issued.
  void MarkDrawn() { DrawnSinceFence = true; }
  // Fences the current copy's draws, moves on to the other copy and waits
  // until the draws from it (by the group before last) are finished.
  void Advance() {
    if (DrawnSinceFence) {
      Fences[CurrentCopy] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      // Hand the group to the driver's threads now rather than at the next wait.
      glFlush();
      DrawnSinceFence = false;
    }
    ++Generation;
    CurrentCopy = static_cast<int>(Generation % 2);
    Wait(Fences[CurrentCopy]);
  }
  void Release() {
    for (GLsync& fence : Fences) {
      if (fence != nullptr) {
        glDeleteSync(fence);
        fence = nullptr;
      }
    }
  }

  int Copy() const { return CurrentCopy; }
  // The current group, counted from 0 (-1 before the first).
  long long Group() const { return Generation; }

 private:
  static void Wait(GLsync& fence) {
    if (fence == nullptr) return;
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
    fence = nullptr;
  }

  int CurrentCopy = 0;
  long long Generation = -1;
  bool DrawnSinceFence = false;
  GLsync Fences[2] = {nullptr, nullptr};
};

#endif
