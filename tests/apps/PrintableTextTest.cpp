// Messages quote file names as printable text: control characters escaped,
// UTF-8 kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Error.h"
#include "PrintableText.h"

using namespace tomorecon;

namespace {

TEST(PrintableText, EscapesControlCharactersAndKeepsUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/name.mha", "plain/name.mha"},
      {"a\nb", "a\\nb"},
      {"tab\there\r", "tab\\there\\r"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe6\x96\x87 \xf0\x9f\x93\xb7",
       "caf\xc3\xa9 \xe6\x96\x87 \xf0\x9f\x93\xb7"},  // é, a CJK character, an emoji
      {"csi\xc2\x9b"
       "31m",
       "csi\\xc2\\x9b31m"},                // U+009B, a C1 control
      {"bad\xff\xc3", "bad\\xff\\xc3"},    // no UTF-8
      {"over\xc0\xaf", "over\\xc0\\xaf"},  // an overlong '/'
      {std::string("nul\0end", 7), "nul\\x00end"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << shown;
}

// Every Error is printable, whatever it quotes, and escaping twice changes nothing.
TEST(PrintableText, EveryErrorIsOneLine) {
  const Error e(std::string("x\ny.mha: cannot open"));
  EXPECT_EQ(std::string(e.what()), "x\\ny.mha: cannot open");
  EXPECT_EQ(std::string(Error(e.what()).what()), e.what());
}

}  // namespace
