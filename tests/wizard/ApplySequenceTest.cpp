// The writes of the summary pages: their order, value types and the
// combinations of the administrator check boxes, the key format and the
// network name.
#include <gtest/gtest.h>

#include "support/FakeAgent.h"
#include "wizard/ApplySequence.h"

namespace {

using namespace qzr::wizard;

// A camera agent that answers WlanWEPFlag with a scripted word.
class WizardAgent : public FakeAgent {
public:
  WizardAgent() { intParams[u"WlanWEPFlag"] = 0x0101; }
};

ApplyValues Wired(bool changeId, bool changePassword) {
  ApplyValues values;
  values.account = {changeId, changePassword, u"admin", u"old_pw", u"newid", u"new_pw"};
  values.ip = {u"192.168.0.31", u"255.255.255.0", u""};
  return values;
}

ApplyValues Wireless(KeyFormat format, bool changeKey, std::u16string name = u"Office") {
  ApplyValues values = Wired(false, false);
  WirelessValues wireless;
  wireless.mode = 1;
  wireless.networkName = std::move(name);
  wireless.channel = 11;
  wireless.changeKey = changeKey;
  wireless.keyFormat = format;
  wireless.newKey = u"0123456789";
  values.wireless = wireless;
  return values;
}

const std::vector<std::string> kAddressWrites = {
    "SetParam=SysIPAssignment,int:1", "SetParam=SysIPAddress,text:192.168.0.31",
    "SetParam=SysSubnetMask,text:255.255.255.0", "SetParam=SysDefaultGateway,text:"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST(ApplySequenceTest, WiredWritesTheAccountPairThenTheAddressThenRestarts) {
  const struct {
    bool changeId;
    bool changePassword;
    std::vector<std::string> account;
  } cases[] = {
      {false, false, {}},
      {true, false, {"SetParam=SysAdminID,text:newid"}}, // the current password stays home
      {false, true, {"SetParam=SysAdminID,text:admin", "SetParam=SysAdminPassword,text:new_pw"}},
      {true, true, {"SetParam=SysAdminID,text:newid", "SetParam=SysAdminPassword,text:new_pw"}},
  };
  for (const auto& c : cases) {
    WizardAgent agent;
    qzr::device::SelectedCamera selected;
    const auto outcome = ApplySettings(agent, selected, Wired(c.changeId, c.changePassword));
    EXPECT_TRUE(outcome.restarted());
    EXPECT_EQ(agent.calls, Then(Then(c.account, kAddressWrites), {"Restart=1,0"}));
    EXPECT_EQ(selected.IpAddress, u"192.168.0.31");
    EXPECT_EQ(selected.SubnetMask, u"255.255.255.0");
    EXPECT_EQ(selected.DefaultGateway, u"");
  }
}

TEST(ApplySequenceTest, WirelessWritesModeNameChannelAndTheKeyWithItsFormatFirst) {
  const struct {
    KeyFormat format;
    bool changeKey;
    std::vector<std::string> key;
  } cases[] = {
      {KeyFormat::Hex,
       true,
       {"SetParam=WlanWEPKeyHEX,text:0123456789", "SetParam=WlanWEPFlag,int:257"}},
      {KeyFormat::Text,
       true,
       {"SetParam=WlanWEPKey,text:0123456789", "SetParam=WlanWEPFlag,int:1"}},
      {KeyFormat::Hex, false, {}},
      {KeyFormat::None, true, {}},
  };
  for (const auto& c : cases) {
    WizardAgent agent;
    qzr::device::SelectedCamera selected;
    ApplySettings(agent, selected, Wireless(c.format, c.changeKey));
    const std::vector<std::string> start = {
        "SetParam=WlanMode,int:1", "SetParam=WlanESSID,text:Office", "SetParam=WlanChannel,int:11",
        "GetIntParam=WlanWEPFlag"};
    EXPECT_EQ(agent.calls, Then(Then(Then(start, c.key), kAddressWrites), {"Restart=1,0"}));
  }
}

TEST(ApplySequenceTest, AnOnvifCameraGetsModeAndNameButNoChannelOrKey) {
  WizardAgent agent;
  qzr::device::SelectedCamera selected;
  ApplyValues values = Wireless(KeyFormat::Hex, true);
  values.wireless->protocol = qzr::device::DeviceProtocol::Onvif;
  EXPECT_TRUE(ApplySettings(agent, selected, values).restarted());
  EXPECT_EQ(agent.calls, Then(Then({"SetParam=WlanMode,int:1", "SetParam=WlanESSID,text:Office"},
                                   kAddressWrites),
                              {"Restart=1,0"}));
}

TEST(ApplySequenceTest, NetworkNameAnyInAnyCaseMeansAnyNetworkAndNoModeIsZero) {
  const struct {
    std::u16string name;
    std::string written;
  } cases[] = {{u"Any", ""},          {u"any", ""}, {u"ANY", ""},
               {u"aNy", ""},          {u"", ""},    {u"Caf\u00E9", "Caf\xE9"},
               {u"anyway", "anyway"}, {u"an", "an"}};
  for (const auto& c : cases) {
    WizardAgent agent;
    qzr::device::SelectedCamera selected;
    ApplyValues values = Wireless(KeyFormat::None, false, c.name);
    values.wireless->mode.reset();
    ApplySettings(agent, selected, values);
    EXPECT_EQ(agent.calls[0], "SetParam=WlanMode,int:0");
    EXPECT_EQ(agent.calls[1], "SetParam=WlanESSID,text:" + c.written);
  }
}

TEST(ApplySequenceTest, ARefusedWriteStopsBeforeTheRestartAndSaysWhy) {
  WizardAgent agent;
  agent.refusedName = "SysIPAddress";
  qzr::device::SelectedCamera selected;
  const auto outcome = ApplySettings(agent, selected, Wired(true, true));
  EXPECT_FALSE(outcome.restarted());
  // Named by the field's label, as the user typed it.
  EXPECT_EQ(outcome.refusal, u"The camera refused the value of the IP Address.");
  EXPECT_EQ(agent.calls.back(), "SetParam=SysIPAddress,text:192.168.0.31");
}

TEST(ApplySequenceTest, TheRestartEndsAppliedRefusedOrUnknown) {
  using qzr::device::ApplyState;
  using qzr::device::CallOutcome;
  const struct {
    CallOutcome restart;
    ApplyState expected;
  } cases[] = {{CallOutcome::Answered, ApplyState::Applied},
               {CallOutcome::Refused, ApplyState::NotApplied},
               {CallOutcome::NoAnswer, ApplyState::Unknown}};
  for (const auto& c : cases) {
    WizardAgent agent;
    agent.outcomes["Restart"] = c.restart;
    qzr::device::SelectedCamera selected;
    EXPECT_EQ(ApplySettings(agent, selected, Wired(false, false)).state, c.expected);
  }
}

TEST(ApplySequenceTest, AFlagThatCannotBeReadStopsBeforeTheKeyIsWritten) {
  WizardAgent agent;
  agent.outcomes["GetIntParam=WlanWEPFlag"] = qzr::device::CallOutcome::NoAnswer;
  qzr::device::SelectedCamera selected;
  const auto outcome = ApplySettings(agent, selected, Wireless(KeyFormat::Hex, true));
  EXPECT_EQ(outcome.state, qzr::device::ApplyState::NotApplied);
  EXPECT_EQ(agent.calls.back(), "GetIntParam=WlanWEPFlag");
}

TEST(ApplySequenceTest, ChannelsAreWholeNumbersFromOneToFourteen) {
  EXPECT_EQ(ParseChannel(u"1"), int16_t{1});
  EXPECT_EQ(ParseChannel(u"14"), int16_t{14});
  // Spaces around the number do not count, as in the wizard's conversion.
  for (const auto* spaced : {u"6 ", u" 6", u"  6  "}) {
    EXPECT_EQ(ParseChannel(spaced), int16_t{6});
  }
  for (const auto* bad : {u"", u"  ", u"0", u"15", u"6.5", u"6 6", u"6a", u"-1", u"99999999999"}) {
    EXPECT_FALSE(ParseChannel(bad).has_value());
  }
}

TEST(ApplySequenceTest, TheSummaryMasksSecrets) {
  AccountValues account{false, true, u"admin", u"old", u"id2", u"secret1"};
  EXPECT_EQ(SummaryId(account), u"admin");
  EXPECT_EQ(SummaryPassword(account), u"*******");
  EXPECT_EQ(SummaryKey(true, u"abcde", u""), u"*****");
  const struct {
    std::u16string current;
    std::optional<std::u16string> shown;
  } keys[] = {{u"0123456789abcdef0123456789", std::u16string(26, u'*')},
              {u"abcdefghijklm", std::u16string(13, u'*')},
              {u" 0123456789 ", std::u16string(10, u'*')},
              {u"abcde", std::u16string(5, u'*')},
              {u"abcdefg", std::u16string(26, u'*')},
              {u"   ", std::nullopt}};
  for (const auto& k : keys) {
    EXPECT_EQ(SummaryKey(false, u"", k.current), k.shown);
  }
}

} // namespace
