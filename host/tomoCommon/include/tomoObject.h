#ifndef tomoObject_h
#define tomoObject_h

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>

// Identity operations of a class of the object model.  IsTypeOf answers 1 for
// the class's own name (the whole string, byte for byte) and otherwise asks the
// direct base, so a name is recognised exactly when it is the class or one of
// its bases.  SafeDownCast asks the object's own virtual IsA, so it works from
// any base pointer.
#define tomoTypeMacro(thisClass, superClass)                               \
 public:                                                                   \
  const char* GetClassname() const override { return #thisClass; }         \
  static int IsTypeOf(const char* name) {                                  \
    if (name != nullptr && std::strcmp(#thisClass, name) == 0) {           \
      return 1;                                                            \
    }                                                                      \
    return superClass::IsTypeOf(name);                                     \
  }                                                                        \
  int IsA(const char* name) override { return thisClass::IsTypeOf(name); } \
  static thisClass* SafeDownCast(tomoObject* object) {                     \
    if (object != nullptr && object->IsA(#thisClass)) {                    \
      return static_cast<thisClass*>(object);                              \
    }                                                                      \
    return nullptr;                                                        \
  }

// Root of the object model: identity, a debug flag and reference counting.
// An object starts with one reference, owned by whoever created it; Delete()
// and RemoveReference() drop one, and the last one destroys the object.
// Objects live on the heap only, which the protected destructor enforces.
class tomoObject {
 public:
  tomoObject() = default;
  tomoObject(const tomoObject&) = delete;
  tomoObject& operator=(const tomoObject&) = delete;

  virtual const char* GetClassname() const { return "tomoObject"; }
  static int IsTypeOf(const char* name);
  virtual int IsA(const char* name) { return tomoObject::IsTypeOf(name); }
  static tomoObject* SafeDownCast(tomoObject* object) { return object; }

  virtual void DebugOn() { Debug = 1; }
  virtual void DebugOff() { Debug = 0; }
  int GetDebug() const { return Debug; }

  virtual void PrintSelf(std::ostream& os);

  void Register() { AddReference(); }
  void AddReference();
  void RemoveReference();
  void Delete() { RemoveReference(); }
  int GetReferenceCount() const { return ReferenceCount.load(); }

  // Called after every error report.  It does nothing unless a hook was set,
  // which gives a debugger (or a test) one place to stop at.
  static void BreakOnError();
  // Replaces the hook and returns the previous one; an empty function clears it.
  static std::function<void()> SetBreakOnErrorHook(std::function<void()> hook);

  int Debug = 0;

 protected:
  virtual ~tomoObject() = default;

 private:
  std::atomic<int> ReferenceCount{1};
};

// Points slot at object, taking a reference to the new object before dropping
// the one held on the old, so that assigning an object to its own slot is safe.
template <typename T>
void tomoAssignReference(T*& slot, T* object) {
  if (slot == object) {
    return;
  }
  if (object != nullptr) {
    object->AddReference();
  }
  T* previous = slot;
  slot = object;
  if (previous != nullptr) {
    previous->RemoveReference();
  }
}

#endif
