// Behind the list's Wizard button, and what a login came to, without widgets.
#include <gtest/gtest.h>

#include "app/CameraOpening.h"
#include "support/FakeAgent.h"

namespace {

using qzr::app::LoginAnswer;
using qzr::app::OpenCamera;
using qzr::app::Opening;

class CameraOpeningTest : public testing::Test {
protected:
  CameraOpeningTest() {
    cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"},
                   {u"0.13.136.1.2.1", u"192.168.0.20", u"255.255.0.0", u"192.168.0.2"}};
    camTemp.deviceType = 1 << 29;
  }

  FakeAgent cam;
  FakeAgent camTemp;
  qzr::device::SelectedCamera selected;
};

TEST_F(CameraOpeningTest, SelectsTargetsConnectsAndReadsTheDeviceType) {
  // The selected address comes from the list's cell, the target from the
  // agent.
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, 1, u"as listed"), Opening::Answered);
  EXPECT_EQ(cam.calls,
            (std::vector<std::string>{"DeviceIndex=1", "DeviceSubnetMask", "DeviceGateway",
                                      "ModeFlag=0", "DeviceIndex=1", "DeviceIp", "DeviceMac"}));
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
    camTemp.connectResult = result;
    camTemp.calls.clear();
    EXPECT_EQ(OpenCamera(cam, camTemp, selected, 0, u"192.168.0.30"), Opening::NotConnected);
    EXPECT_EQ(camTemp.calls.back(), "Connect");
    EXPECT_EQ(selected.DeviceType, 0);
  }
}

TEST_F(CameraOpeningTest, ACameraThatTakesTheConnectionButDoesNotAnswerIsAskedNoMore) {
  camTemp.outcomes = {{"GetIntParam=DeviceType", qzr::device::CallOutcome::NoAnswer}};
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, 0, u"192.168.0.30"), Opening::Stalled);
  EXPECT_EQ(camTemp.calls.back(), "GetIntParam=DeviceType");
  // A refusal is an answer: the camera is there.
  camTemp.outcomes = {{"GetIntParam=DeviceType", qzr::device::CallOutcome::Refused}};
  EXPECT_EQ(OpenCamera(cam, camTemp, selected, 0, u"192.168.0.30"), Opening::Answered);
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
  for (const auto& c : cases) {
    EXPECT_EQ(qzr::app::AnswerOf(c.result), c.answer) << c.result;
  }
}

} // namespace
