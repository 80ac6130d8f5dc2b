#pragma once

#include <cstddef>
#include <functional>

namespace tomorecon {

// [0, count) cut into consecutive ranges of at least `minimum` elements, at
// most one per processor this process may run on, for passes over large
// buffers (first touches, checks, row flips) that one thread would make
// alone while the others wait.
class ParallelRanges {
 public:
  ParallelRanges(std::size_t count, std::size_t minimum);

  std::size_t Size() const { return ranges_; }
  std::size_t First(std::size_t range) const { return count_ / ranges_ * range; }
  std::size_t End(std::size_t range) const { return range + 1 == ranges_ ? count_ : First(range + 1); }

  // work(range, first, end) for every range, each on a thread of its own
  // (the first on the calling thread); returns when all have ended, and
  // rethrows the first range's exception if any threw.
  void Run(const std::function<void(std::size_t, std::size_t, std::size_t)>& work) const;

 private:
  std::size_t count_;
  std::size_t ranges_;
};

// `bytes` zero bytes from `data`: new pages are first touched on several
// threads side by side, which on this kind of machine is several times faster
// than one thread faulting them all in.
void ZeroInParallel(unsigned char* data, std::size_t bytes);

}  // namespace tomorecon
