#include "tomoGlContextProvider.h"

#include <GL/gl.h>

#include <map>
#include <mutex>

namespace {
// The library's open contexts, by handle: a context remembered to be made
// current again may have been destroyed since (by its own object's teardown).
std::mutex OpenContextsMutex;
std::map<const void*, std::weak_ptr<const int>> OpenContexts;
}  // namespace

bool tomoGlContextProvider::AcceptsGlewStatus(unsigned int) const { return false; }

tomoGlContextProvider::RememberedContext tomoGlContextProvider::RememberCurrent() {
  RememberedContext remembered;
  remembered.Context = tomoCurrentGlContext::OfThisThread();
  std::lock_guard<std::mutex> lock(OpenContextsMutex);
  const auto open = OpenContexts.find(remembered.Context.Handle());
  if (open != OpenContexts.end()) {
    remembered.OfLibrary = true;
    remembered.LibraryContextAlive = open->second;
  }
  return remembered;
}

bool tomoGlContextProvider::RememberedContext::CanBeMadeCurrent() const {
  return !Context.IsNone() && (!OfLibrary || !LibraryContextAlive.expired());
}

void tomoGlContextProvider::RememberContextBeforeOpening() { CurrentBeforeOpening = RememberCurrent(); }

void tomoGlContextProvider::Opened() {
  Alive = std::make_shared<const int>(0);
  std::lock_guard<std::mutex> lock(OpenContextsMutex);
  OpenContexts[OwnContext()] = Alive;
}

void tomoGlContextProvider::MakeCurrent() {
  if (!IsOpen()) {
    return;
  }
  RememberedContext current = RememberCurrent();
  if (!current.Context.IsNone() && !current.Context.Is(OwnContext())) {
    CurrentBeforeSwitching = current;
  }
  SwitchToOwn();
}

void tomoGlContextProvider::EnsureCurrent() {
  if (IsOpen() && !tomoCurrentGlContext::OfThisThread().Is(OwnContext())) {
    SwitchToOwn();
  }
}

void tomoGlContextProvider::Destroy() {
  if (!IsOpen()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(OpenContextsMutex);
    OpenContexts.erase(OwnContext());
  }
  Alive.reset();
  DestroyOwn();
  // With nothing to put back this releases whatever is current: the destroyed
  // context may still be, or (GLUT) another window's that the event
  // processing made current.
  const RememberedContext& back =
      CurrentBeforeSwitching.CanBeMadeCurrent() ? CurrentBeforeSwitching : CurrentBeforeOpening;
  if (back.CanBeMadeCurrent()) {
    back.Context.MakeCurrentAgain();
  } else {
    tomoCurrentGlContext::ReleaseThisThread();
  }
  CurrentBeforeSwitching = RememberedContext();
  CurrentBeforeOpening = RememberedContext();
}
