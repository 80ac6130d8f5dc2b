#include "tomoMessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Restores whatever handler was installed before the test.
class tomoMessageBoxTest : public testing::Test {
 protected:
  void TearDown() override { tomoSetMessageBoxHandler(Saved); }
  tomoMessageBoxHandler Saved = tomoSetMessageBoxHandler(nullptr);
};

std::string LongText() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "line " + std::to_string(i) + " with 100% and %s %n in it\n";
  }
  return text;
}
}  // namespace

TEST_F(tomoMessageBoxTest, DefaultWritesCaptionAndWholeTextToStandardError) {
  const std::string text = LongText();
  testing::internal::CaptureStderr();
  tomoShowMessageBox(text.c_str(), "Information");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "[Information]\n" + text);
}

TEST_F(tomoMessageBoxTest, DefaultEndsAnUnterminatedTextWithANewLine) {
  testing::internal::CaptureStderr();
  tomoShowMessageBox("no newline", "Caption");
  tomoShowMessageBox(nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Caption]\nno newline\n[]\n\n");
}

TEST_F(tomoMessageBoxTest, HandlerIsReplacedAndThePreviousReturned) {
  std::vector<std::string> shown;
  auto first = [&](const char* text, const char* caption) {
    shown.push_back(std::string("first:") + caption + ":" + text);
  };
  auto second = [&](const char* text, const char*) { shown.push_back(std::string("second:") + text); };

  EXPECT_FALSE(tomoSetMessageBoxHandler(first)) << "the default handler is the empty one";
  tomoShowMessageBox("a", "A");
  tomoMessageBoxHandler previous = tomoSetMessageBoxHandler(second);
  tomoShowMessageBox("b", "B");
  ASSERT_TRUE(previous);
  previous("c", "C");
  tomoShowMessageBox(nullptr, "D");
  EXPECT_EQ(shown, (std::vector<std::string>{"first:A:a", "second:b", "first:C:c", "second:"}));

  // An empty handler brings the standard error stream back.
  EXPECT_TRUE(tomoSetMessageBoxHandler(nullptr));
  testing::internal::CaptureStderr();
  tomoShowMessageBox("back", "E");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[E]\nback\n");
  EXPECT_EQ(shown.size(), 4u);
}
