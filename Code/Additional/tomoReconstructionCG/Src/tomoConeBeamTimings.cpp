/*
 * Brackets a phase of work with two steady-clock readings and adds the difference to one shared,
 * unlocked record, which belongs to the caller and must outlive its installation.
 */
#include "tomoConeBeamTimings.h"

#include <GL/glew.h>

#include <chrono>

namespace
{
tomoConeBeamTimings* Current = nullptr;

double Now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only with a current context: a phase may end after the teardown.
void FinishGpuWork()
{
  if (glGetString(GL_VERSION) != nullptr)
  {
    glFinish();
  }
}
}

tomoConeBeamTimings* tomoConeBeamTimings::Install(tomoConeBeamTimings* timings)
{
  tomoConeBeamTimings* previous = Current;
  Current = timings;
  return previous;
}

tomoConeBeamTimings* tomoConeBeamTimings::Installed()
{
  return Current;
}

tomoConeBeamPhase::tomoConeBeamPhase(double tomoConeBeamTimings::*field) : Field(field)
{
  if (Current)
  {
    // Drawing queued earlier is finished before the clock starts, or its time would count towards
    // this phase.
    FinishGpuWork();
    Start = Now();
  }
}

tomoConeBeamPhase::~tomoConeBeamPhase()
{
  if (Current)
  {
    FinishGpuWork();
    Current->*Field += Now() - Start;
  }
}
