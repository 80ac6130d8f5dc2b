// Passes over large buffers cut into ranges run side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "ParallelRanges.h"

using namespace tomorecon;

// Every element lies in exactly one range, the ranges in index order, none
// shorter than asked unless the whole is.
TEST(ParallelRanges, CoverTheWholeOnceInOrder) {
  struct Case {
    std::size_t count, minimum;
  };
  for (const Case c :
       {Case{0, 1}, Case{1, 1}, Case{7, 3}, Case{1000, 1}, Case{1000, 999}, Case{100003, 64}}) {
    const ParallelRanges ranges(c.count, c.minimum);
    ASSERT_GE(ranges.Size(), 1u);
    std::vector<std::atomic<int>> seen(c.count);
    std::vector<int> ran(ranges.Size(), 0);
    ranges.Run([&](std::size_t range, std::size_t first, std::size_t end) {
      ++ran[range];
      for (std::size_t i = first; i < end; ++i) ++seen[i];
    });
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i], 1) << c.count << " element " << i;
    for (std::size_t k = 0; k < ranges.Size(); ++k) {
      EXPECT_EQ(ran[k], 1);
      if (k > 0) {
        EXPECT_EQ(ranges.First(k), ranges.End(k - 1));
      }
      if (ranges.Size() > 1) {
        EXPECT_GE(ranges.End(k) - ranges.First(k), c.minimum);
      }
    }
    EXPECT_EQ(ranges.End(ranges.Size() - 1), c.count);
  }
}

// A range that throws does not stop the others; its error reaches the caller
// after they have all ended.
TEST(ParallelRanges, AThrowingRangeIsRethrownAfterAllEnd) {
  const ParallelRanges ranges(64, 1);
  if (ranges.Size() < 2) GTEST_SKIP() << "one processor: one range";
  std::atomic<int> ended{0};
  EXPECT_THROW(ranges.Run([&](std::size_t range, std::size_t, std::size_t) {
    if (range == 1) throw std::runtime_error("range 1");
    ++ended;
  }),
               std::runtime_error);
  EXPECT_EQ(ended, static_cast<int>(ranges.Size()) - 1);
}

// Every byte is cleared, also where the zeroing was split among threads.
TEST(ParallelRanges, ZeroInParallelClearsEveryByte) {
  std::vector<unsigned char> bytes((std::size_t(40) << 20) + 3, 0xab);
  ZeroInParallel(bytes.data(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}
