#ifndef tomoNativeThreadsScope_h
#define tomoNativeThreadsScope_h

#include <cstdlib>
#include <string>

// Sets the processor engine's thread count (TOMO_NATIVE_THREADS) for the runs
// in its scope, and puts back what was there.
class NativeThreads {
 public:
  explicit NativeThreads(int threads) {
    const char* old = std::getenv("TOMO_NATIVE_THREADS");
    Had = old != nullptr;
    if (Had) Old = old;
    setenv("TOMO_NATIVE_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~NativeThreads() {
    if (Had)
      setenv("TOMO_NATIVE_THREADS", Old.c_str(), 1);
    else
      unsetenv("TOMO_NATIVE_THREADS");
  }
  NativeThreads(const NativeThreads&) = delete;
  NativeThreads& operator=(const NativeThreads&) = delete;

 private:
  bool Had = false;
  std::string Old;
};

#endif
