#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>

#include "ProgressBar.h"

using namespace tomorecon;

namespace {

std::string Render(const std::vector<std::pair<long long, long long>>& updates, bool finish,
                   ProgressBar::Ending ending = ProgressBar::Ending::Keep) {
  std::FILE* f = std::tmpfile();
  {
    ProgressBar bar("x", true, f, ending);
    for (auto [v, r] : updates) bar.Update(v, r);
    if (finish) bar.Finish();
  }
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct Sequence {
  const char* name;
  std::vector<std::pair<long long, long long>> updates;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Sequence& c, std::ostream* os) { *os << c.name; }
class HundredOnce : public ::testing::TestWithParam<Sequence> {};

// The filters' totals end exactly at, above (cone beam: 102 of 100) or just
// below their range; the bar shows 100 % once in every case.
TEST_P(HundredOnce, WhateverTheFilterReports) {
  const std::string text = Render(GetParam().updates, true);
  EXPECT_EQ(Count(text, "100 %"), 1u) << text;
  EXPECT_EQ(Count(text, "\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HundredOnce,
                         ::testing::Values(Sequence{"exact", {{33, 100}, {66, 100}, {100, 100}}},
                                           Sequence{"overshoot",
                                                    {{50, 100}, {100, 100}, {102, 100}, {104, 100}}},
                                           Sequence{"short", {{33, 100}, {99, 100}}}, Sequence{"none", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bar between the rows of a table leaves its line empty when done: the
// last drawing is blanked over its whole width and the cursor is back at the
// line's start, with no line break.
TEST(ProgressBar, ErasedWhenDone) {
  const std::string text = Render({{50, 100}, {100, 100}}, true, ProgressBar::Ending::Erase);
  const std::string last = "\rx [" + std::string(30, '#') + "] 100 %";
  ASSERT_EQ(Count(text, "\n"), 0u) << text;
  ASSERT_GE(text.size(), last.size());
  const std::size_t at = text.rfind(last);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + last.size()), "\r" + std::string(last.size() - 1, ' ') + "\r");
}

TEST(ProgressBar, DisabledPrintsNothing) {
  std::FILE* f = std::tmpfile();
  {
    ProgressBar bar("x", false, f);
    bar.Update(50, 100);
    bar.Finish();
  }
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

}  // namespace
