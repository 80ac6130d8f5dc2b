#include "tomoReportCapture.h"
#include "tomoReportError.h"
#include "tomoVolume.h"

#include <sstream>
#include <string>

namespace {
std::string Address(const tomoObject* object) {
  std::ostringstream os;
  os << static_cast<const void*>(object);
  return os.str();
}

struct MessageCase {
  const char* what;
  std::string message;
};

std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.what; }

class tomoReportErrorText : public tomoReportCapture, public testing::WithParamInterface<MessageCase> {};
}  // namespace

TEST_P(tomoReportErrorText, ComposesTheReportShowsItThenBreaks) {
  tomoVolume* volume = new tomoVolume;
  const tomoObject* object = volume;
  // The report names the line of the call: both on one line.
  // clang-format off
  tomoReportError(object, GetParam().message); const int line = __LINE__;
  // clang-format on

  const std::string expected = std::string("ERROR: In ") + __FILE__ + ", line " + std::to_string(line) +
                               "\ntomoVolume (" + Address(volume) + "): " + GetParam().message + "\n\n";
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"box", "break"}));
  EXPECT_EQ(Events[0].text, expected);
  EXPECT_EQ(Events[0].caption, "Information");
  volume->Delete();
}

INSTANTIATE_TEST_SUITE_P(
    ReportMessages, tomoReportErrorText,
    testing::Values(MessageCase{"plain", "Unknown data type"},
                    MessageCase{"ending in a new line", "Error: framebuffer incomplete\n"},
                    MessageCase{"empty", ""}, MessageCase{"with format characters", "100% %s %d %n"},
                    MessageCase{"long", std::string(200000, 'x') + "end"}));

class tomoReportDebugText : public tomoReportCapture {};

TEST_F(tomoReportDebugText, SilentWhileDebugIsOff) {
  tomoVolume* volume = new tomoVolume;
  tomoReportDebug(volume, "tomoVolume", "destroyed");
  EXPECT_TRUE(Events.empty());
  volume->DebugOn();
  volume->DebugOff();
  tomoReportDebug(volume, "tomoVolume", "destroyed");
  EXPECT_TRUE(Events.empty());
  volume->Delete();
}

TEST_F(tomoReportDebugText, ShownWithTheCallersClassNameAndNoBreak) {
  tomoVolume* volume = new tomoVolume;
  volume->DebugOn();
  // The caller's name, not the object's own: a base destructor names its class.
  // clang-format off
  tomoReportDebug(volume, "tomoBaseOfSomething", "released\n"); const int line = __LINE__;
  // clang-format on
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"box"}));
  EXPECT_EQ(Events[0].text, std::string("Debug: In ") + __FILE__ + ", line " + std::to_string(line) +
                                "\ntomoBaseOfSomething (" + Address(volume) + "): released\n\n\n");
  EXPECT_EQ(Events[0].caption, "Information");
  volume->Delete();
}
