#include "tomoReconstructionTimings.h"

#include <GL/glew.h>

#include <chrono>

namespace {
tomoReconstructionTimings* Current = nullptr;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only with a current context: a set-up phase begins before the window exists
// and a phase may end after the teardown.
void FinishGpuWork() {
  if (glGetString(GL_VERSION) != nullptr) {
    glFinish();
  }
}
}  // namespace

tomoReconstructionTimings* tomoReconstructionTimings::Install(tomoReconstructionTimings* timings) {
  tomoReconstructionTimings* previous = Current;
  Current = timings;
  return previous;
}

tomoReconstructionTimings* tomoReconstructionTimings::Installed() { return Current; }

tomoReconstructionPhase::tomoReconstructionPhase(double tomoReconstructionTimings::*field, Work work)
    : Timings(Current), Field(field), WaitForGpu(work == GpuWork) {
  if (Timings) {
    if (WaitForGpu) {
      FinishGpuWork();
    }
    Start = Now();
  }
}

tomoReconstructionPhase::~tomoReconstructionPhase() {
  if (Timings) {
    if (WaitForGpu) {
      FinishGpuWork();
    }
    Timings->*Field += Now() - Start;
  }
}

void tomoReconstructionPhase::ChargeGpuWait(double tomoReconstructionTimings::*field) {
  if (Current) {
    const double start = Now();
    FinishGpuWork();
    Current->*field += Now() - start;
  }
}
