// Behind the list's Wizard button, and what a login came to, without widgets.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/CameraOpening.h"
#include "app/Messages.h"
#include "support/FakeAgent.h"

namespace {

using qzr::app::LoginAnswer;
using qzr::app::OpenCamera;
using qzr::app::Opening;

// Each test gets a fresh fixture: cam plays the agent that lists the cameras, and camTemp plays
// the agent that connects to the one chosen.
class CameraOpeningTest : public testing::Test {
protected:
  CameraOpeningTest() {
    // Only camera 1 gives its own mask and gateway, which the first test expects to find copied
    // into selected.
    cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"},
                   {u"0.13.136.1.2.1", u"192.168.0.20", u"255.255.0.0", u"192.168.0.2"}};
    // A device type with bit 29 set, so that the first test can see it copied into selected
    // unchanged.
    camTemp.deviceType = 1 << 29;
  }

  FakeAgent cam;
  FakeAgent camTemp;
  qzr::device::SelectedCamera selected;
  // OpenCamera writes the listed camera's protocol back into this; the repair-road test checks
  // that.
  qzr::device::DeviceProtocol protocol = qzr::device::DeviceProtocol::Qzr;
};

TEST_F(CameraOpeningTest, SelectsTargetsConnectsAndReadsTheDeviceType) {
  // The selected address comes from the list's cell, the target from the
  // agent.
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, protocol, 1, u"as listed"), Opening::Answered);
  // The listing agent is asked for camera 1 twice: first for its mask and gateway, then for its
  // kind, address and MAC.
  EXPECT_EQ(cam.calls, (std::vector<std::string>{"DeviceIndex=1", "DeviceSubnetMask",
                                                 "DeviceGateway", "ModeFlag=0", "DeviceIndex=1",
                                                 "DeviceKind", "DeviceIp", "DeviceMac"}));
  // The target address and the dotted MAC come from the agent, and the port is 8481. The address
  // passed in is only stored in selected.
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"ModeFlag=0", "TargetIp=192.168.0.20",
                                      "TargetMac=0.13.136.1.2.1", "TargetPort=8481", "ModeFlag=0",
                                      "Connect", "GetIntParam=DeviceType"}));
  EXPECT_EQ(selected.IpAddress, u"as listed");
  EXPECT_EQ(selected.SubnetMask, u"255.255.0.0");
  EXPECT_EQ(selected.DefaultGateway, u"192.168.0.2");
  EXPECT_EQ(selected.DeviceType, 1 << 29);
}

TEST_F(CameraOpeningTest, ACameraThatDoesNotAnswerLeavesTheDeviceTypeUnread) {
  // Connect's result is a 16-bit number: only its low half counts.
  for (const int32_t result : {0, 0x10000}) {
    // 0x10000 has a low half of 0, so it fails just as 0 does: Connect is the last call and
    // DeviceType stays 0.
    camTemp.connectResult = result;
    camTemp.calls.clear();
    EXPECT_EQ(OpenCamera(cam, camTemp, selected, protocol, 0, u"192.168.0.30"),
              Opening::NotConnected);
    EXPECT_EQ(camTemp.calls.back(), "Connect");
    EXPECT_EQ(selected.DeviceType, 0);
  }
}

TEST_F(CameraOpeningTest, ACameraThatTakesTheConnectionButDoesNotAnswerIsAskedNoMore) {
  // No answer to the device-type query gives NoAnswer, and nothing more is asked after it.
  camTemp.outcomes = {{"GetIntParam=DeviceType", qzr::device::CallOutcome::NoAnswer}};
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, protocol, 0, u"192.168.0.30"), Opening::NoAnswer);
  EXPECT_EQ(camTemp.calls.back(), "GetIntParam=DeviceType");
  // A refusal is an answer: the camera is there.
  camTemp.outcomes = {{"GetIntParam=DeviceType", qzr::device::CallOutcome::Refused}};
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, protocol, 0, u"192.168.0.30"), Opening::Answered);
}

TEST_F(CameraOpeningTest, OnlyAQzrCameraThatDoesNotConnectHasTheRepairRoad) {
  using qzr::device::CallOutcome;
  using qzr::device::DeviceProtocol;
  // ONVIF reaches a camera at its address alone: outside the searched
  // networks it is not even tried. A refusal stays with the ONVIF camera
  // that gave it; the QZR agent's last outcome may be an earlier call's.
  const struct {
    DeviceProtocol protocol;
    // Set, it makes the agent report the camera's own address as one on another network.
    bool outside;
    int32_t connectResult;
    CallOutcome connectOutcome;
    Opening opening;
  } cases[] = {
      {DeviceProtocol::Qzr, true, 0, CallOutcome::Answered, Opening::NotConnected},
      {DeviceProtocol::Qzr, false, 0, CallOutcome::Refused, Opening::NotConnected},
      {DeviceProtocol::Onvif, true, 1, CallOutcome::Answered, Opening::OutsideNetworks},
      {DeviceProtocol::Onvif, false, 0, CallOutcome::NoAnswer, Opening::NoAnswer},
      {DeviceProtocol::Onvif, false, 0, CallOutcome::Answered, Opening::NoAnswer},
      {DeviceProtocol::Onvif, false, 0, CallOutcome::Refused, Opening::Refused},
      {DeviceProtocol::Onvif, false, 1, CallOutcome::Answered, Opening::Answered},
  };
  // A QZR camera that does not connect always gets NotConnected, even when it refused. An ONVIF
  // camera with connect result 0 gets NoAnswer unless Connect was refused.
  for (const auto& c : cases) {
    const auto name = testing::Message() << static_cast<int>(c.protocol) << " outside=" << c.outside
                                         << " connect=" << c.connectResult;
    cam.cameras[0].protocol = c.protocol;
    cam.otherNetworkIp = c.outside ? u"192.168.0.30" : u"";
    camTemp.connectResult = c.connectResult;
    // Only Connect is given an outcome in this map.
    camTemp.outcomes = {{"Connect", c.connectOutcome}};
    camTemp.calls.clear();
    EXPECT_EQ(OpenCamera(cam, camTemp, selected, protocol, 0, u"192.168.0.30"), c.opening) << name;
    EXPECT_EQ(protocol, c.protocol) << name;
    // An ONVIF camera outside the searched networks is never contacted; every other case calls
    // Connect exactly once.
    if (c.opening == Opening::OutsideNetworks) {
      EXPECT_TRUE(camTemp.calls.empty()) << name;
    } else {
      EXPECT_EQ(std::count(camTemp.calls.begin(), camTemp.calls.end(), "Connect"), 1) << name;
    }
  }
}

TEST(WhyNothingOpensTest, TellsWhatHappenedAndWhatToDo) {
  using qzr::app::WhyNothingOpens;
  // The message for a camera outside the networks names its address and both remedies: an address
  // in the camera's network or a route.
  const auto outside = WhyNothingOpens(Opening::OutsideNetworks, u"10.1.2.3", u"");
  ASSERT_TRUE(outside);
  for (const std::u16string_view part :
       {u"The camera at 10.1.2.3 is outside this computer's networks",
        u"ONVIF cannot reach a camera outside this computer's networks",
        u"give this computer an address in the camera's network", u"add a route"}) {
    EXPECT_NE(outside->find(part), std::u16string::npos) << FakeAgent::A(part);
  }
  // A refusal carries the camera's own reason into the message.
  const auto refused =
      WhyNothingOpens(Opening::Refused, u"10.1.2.3", u"The camera's certificate has changed.");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find(u"The camera's certificate has changed."), std::u16string::npos);
  // No answer gives exactly the shared no-answer text, with nothing added to it.
  EXPECT_EQ(WhyNothingOpens(Opening::NoAnswer, u"10.1.2.3", u""),
            std::u16string(qzr::app::kNoAnswerMessage));
  // The openings that lead on say nothing here.
  EXPECT_FALSE(WhyNothingOpens(Opening::Answered, u"10.1.2.3", u"x"));
  // NotConnected leads on to the repair road, so it has no message either.
  EXPECT_FALSE(WhyNothingOpens(Opening::NotConnected, u"10.1.2.3", u"x"));
}

TEST(LoginAnswerTest, NoAnswerIsToldApartFromAWrongPassword) {
  const struct {
    int32_t result;
    LoginAnswer answer;
  } cases[] = {{3, LoginAnswer::Accepted},
               {2, LoginAnswer::Rejected},
               {0, LoginAnswer::NoAnswer},
               {1, LoginAnswer::Other},
               {7, LoginAnswer::Other}};
  // The login result is read as a number: 3 is accepted, 2 rejected and 0 no answer. Any other
  // value, such as 1 or 7, is Other.
  for (const auto& c : cases) {
    EXPECT_EQ(qzr::app::AnswerOf(c.result), c.answer) << c.result;
  }
}

} // namespace
