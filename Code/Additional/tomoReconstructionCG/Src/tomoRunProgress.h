#ifndef tomoRunProgress_h
#define tomoRunProgress_h

#include <cstdint>

// Progress of a run made of `steps` equal steps (groups drawn, in every pass):
// after each step the value moves to the share of the steps done so far, so it
// never passes the range and reaches it with the last step.
class tomoRunProgress {
 public:
  tomoRunProgress(std::uint32_t range, long long steps) : Range(range), Total(steps) {}

  // The value to show after one more step.
  int Step() {
    ++Done;
    if (Total <= 0 || Done >= Total) {
      return static_cast<int>(Range);
    }
    return static_cast<int>(static_cast<double>(Range) * static_cast<double>(Done) /
                            static_cast<double>(Total));
  }

 private:
  std::uint32_t Range;
  long long Total;
  long long Done = 0;
};

#endif
