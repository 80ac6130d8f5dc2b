#include "tomoObject.h"

#include <mutex>

namespace {
std::mutex& BreakHookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& BreakHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

int tomoObject::IsTypeOf(const char* name) {
  return (name != nullptr && std::strcmp("tomoObject", name) == 0) ? 1 : 0;
}

void tomoObject::PrintSelf(std::ostream& os) {
  os << GetClassname() << " (" << static_cast<const void*>(this) << ")\n"
     << "  Debug: " << (Debug ? "On" : "Off") << "\n"
     << "  Reference count: " << GetReferenceCount() << "\n";
}

void tomoObject::AddReference() { ReferenceCount.fetch_add(1); }

void tomoObject::RemoveReference() {
  // fetch_sub returns the count before the decrement: exactly one caller sees 1.
  if (ReferenceCount.fetch_sub(1) == 1) {
    delete this;
  }
}

void tomoObject::BreakOnError() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(BreakHookMutex());
    hook = BreakHook();
  }
  // Run outside the lock, so that a hook may itself replace the hook.
  if (hook) {
    hook();
  }
}

std::function<void()> tomoObject::SetBreakOnErrorHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(BreakHookMutex());
  std::function<void()> previous = std::move(BreakHook());
  BreakHook() = std::move(hook);
  return previous;
}
