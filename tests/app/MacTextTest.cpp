#include <gtest/gtest.h>

#include "app/MacText.h"

namespace {

using qzr::app::CameraLine;
using qzr::app::FormatMacHex;
using qzr::app::ParseMacHex;

TEST(MacTextTest, FormatsAgentNotationForDisplay) {
  const struct {
    std::u16string agent;
    std::u16string display;
  } cases[] = {
      {u"0.13.136.1.2.255", u"00 0D 88 01 02 FF"},
      {u"256.10.0.0.0.0", u"100 0A 00 00 00 00"},
      {u"007.1.2.3.4.5.6.7", u"07 01 02 03 04 05"},
      {u"1.2.3", u"01 02 03 00 00 00"},
      {u"", u"00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMacHex(c.agent), c.display);
  }
}

TEST(MacTextTest, ParsesDisplayNotationLikeHexadecimalLiterals) {
  const struct {
    std::u16string display;
    std::u16string agent;
  } cases[] = {
      {u"00 0D 88 01 02 FF", u"0.13.136.1.2.255"},
      {u"ZZ 1G ff FFFF 10000 0", u"0.1.255.-1.65536.0"},
      {u"01  02 03 04 05 06", u"1.0.2.3.4.5"},
      {u"01 02 03 04 05 06 07", u"1.2.3.4.5.6"},
      {u"FFFFFFFF 7FFF 8000 1 2 3", u"-1.32767.-32768.1.2.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMacHex(c.display), c.agent);
  }
}

TEST(MacTextTest, ParsingUndoesFormattingForEveryByte) {
  for (int value = 0; value <= 255; ++value) {
    std::u16string group;
    for (const char c : std::to_string(value)) {
      group += static_cast<char16_t>(c);
    }
    const std::u16string mac = group + u"." + group + u".0.1.2." + group;
    EXPECT_EQ(ParseMacHex(FormatMacHex(mac)), mac);
  }
}

// The camera's line breaks nowhere inside the MAC; a camera whose MAC is not
// known yet is named by its address.
TEST(MacTextTest, TheCameraLineKeepsTheMacWhole) {
  EXPECT_EQ(CameraLine(u"02 51 5A 00 00 04", u"192.168.0.20"),
            u"Camera 02\u00A051\u00A05A\u00A000\u00A000\u00A004");
  EXPECT_EQ(CameraLine(u"", u"192.168.0.20"), u"Camera at 192.168.0.20");
}

} // namespace
