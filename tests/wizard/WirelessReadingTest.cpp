// The wireless page's reads, without widgets.
#include <gtest/gtest.h>

#include "support/FakeAgent.h"
#include "wizard/WirelessReading.h"

namespace {

using qzr::device::CallOutcome;
using qzr::device::DeviceProtocol;
using qzr::wizard::ReadWireless;

FakeAgent Camera() {
  FakeAgent camTemp;
  // The channel 0x10006 is expected to read as 6 from its low 16 bits. The flag 0x0100 marks a hex
  // key.
  camTemp.intParams = {{u"WlanMode", 2}, {u"WlanChannel", 0x10006}, {u"WlanWEPFlag", 0x0100}};
  // An empty ESSID is expected to read back as "any". The 12-character key is expected to show as
  // the 26-'x' placeholder.
  camTemp.strParams = {{u"WlanESSID", u""}, {u"WlanWEPKeyHEX", u"0123456789ab"}};
  return camTemp;
}

TEST(WirelessReadingTest, ReadsInThePagesOrder) {
  FakeAgent camTemp = Camera();
  // On the Qzr protocol, all five parameters are read in the order the page shows them.
  const auto reading = ReadWireless(camTemp, DeviceProtocol::Qzr);
  ASSERT_TRUE(reading);
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"GetIntParam=WlanMode", "GetIntParam=WlanChannel",
                                      "GetStrParam=WlanESSID", "GetIntParam=WlanWEPFlag",
                                      "GetStrParam=WlanWEPKeyHEX"}));
  EXPECT_EQ(reading->mode, 2);
  EXPECT_EQ(reading->channel, 6); // a 16-bit number
  EXPECT_EQ(reading->networkName, u"any");
  EXPECT_TRUE(reading->hexFormat);
  EXPECT_EQ(reading->keyShown, std::u16string(26, u'x'));
}

TEST(WirelessReadingTest, AnOnvifCameraIsAskedOnlyForItsModeAndName) {
  FakeAgent camTemp = Camera();
  camTemp.strParams[u"WlanESSID"] = u"Office";
  // On Onvif only the mode and the ESSID are read, a non-empty name is kept, and no key is shown.
  const auto reading = ReadWireless(camTemp, DeviceProtocol::Onvif);
  ASSERT_TRUE(reading);
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"GetIntParam=WlanMode", "GetStrParam=WlanESSID"}));
  EXPECT_EQ(reading->mode, 2);
  EXPECT_EQ(reading->networkName, u"Office");
  EXPECT_EQ(reading->keyShown, u"");
  // Failing one of those two reads gives no reading at all.
  camTemp.outcomes["GetStrParam=WlanESSID"] = CallOutcome::NoAnswer;
  EXPECT_FALSE(ReadWireless(camTemp, DeviceProtocol::Onvif));
}

TEST(WirelessReadingTest, AFailedReadGivesNothingAndStopsTheReads) {
  const char* const reads[] = {"GetIntParam=WlanMode", "GetIntParam=WlanChannel",
                               "GetStrParam=WlanESSID", "GetIntParam=WlanWEPFlag",
                               "GetStrParam=WlanWEPKeyHEX"};
  for (const CallOutcome outcome : {CallOutcome::NoAnswer, CallOutcome::NotLoggedIn}) {
    for (const char* failing : reads) {
      FakeAgent camTemp = Camera();
      camTemp.outcomes[failing] = outcome;
      EXPECT_FALSE(ReadWireless(camTemp, DeviceProtocol::Qzr)) << failing;
      // The failing read is the last call made, so no later parameter is asked for after a
      // failure.
      EXPECT_EQ(camTemp.calls.back(), failing);
    }
  }
}

} // namespace
