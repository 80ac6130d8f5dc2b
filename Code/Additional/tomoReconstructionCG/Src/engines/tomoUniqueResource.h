#ifndef tomoUniqueResource_h
#define tomoUniqueResource_h

#include <utility>

// Sole owner of one GPU or runtime handle (a GL texture or framebuffer name, a
// Cg program or context).  Move-only; the empty state holds the handle's zero
// value and releases nothing, so teardown paths never need to know what was
// created.
template <class Handle, void (*Release)(Handle)>
class tomoUniqueResource {
 public:
  tomoUniqueResource() = default;
  explicit tomoUniqueResource(Handle handle) : Value(handle) {}
  ~tomoUniqueResource() { reset(); }

  tomoUniqueResource(const tomoUniqueResource&) = delete;
  tomoUniqueResource& operator=(const tomoUniqueResource&) = delete;
  tomoUniqueResource(tomoUniqueResource&& other) noexcept : Value(other.release()) {}
  tomoUniqueResource& operator=(tomoUniqueResource&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }

  Handle get() const { return Value; }
  explicit operator bool() const { return Value != Handle(); }

  // Releases the held handle (if any) and takes `handle`.
  void reset(Handle handle = Handle()) {
    Handle old = Value;
    Value = handle;
    if (old != Handle()) {
      Release(old);
    }
  }

  Handle release() { return std::exchange(Value, Handle()); }

 private:
  Handle Value = Handle();
};

#endif
