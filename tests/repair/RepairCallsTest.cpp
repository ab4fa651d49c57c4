// What the repair dialogs ask of the camera, without widgets.
#include <gtest/gtest.h>

#include "app/LostRestart.h"
#include "repair/RepairCalls.h"
#include "support/FakeAgent.h"

namespace {

using qzr::app::LoginAnswer;
using qzr::device::CallOutcome;
using namespace qzr::repair;

TEST(RepairCallsTest, TheLoginAsksLoginStateFirstAndTellsNoAnswerApart) {
  const struct {
    const char* name;
    int32_t state;
    CallOutcome outcome;
    int32_t login;
    LoginAnswer answer;
    std::vector<std::string> calls;
  } cases[] = {
      {"accepted",
       2,
       CallOutcome::Answered,
       3,
       LoginAnswer::Accepted,
       {"LoginState", "Login=id,pw"}},
      {"rejected",
       2,
       CallOutcome::Answered,
       2,
       LoginAnswer::Rejected,
       {"LoginState", "Login=id,pw"}},
      {"no login expected", 1, CallOutcome::Answered, 3, LoginAnswer::Other, {"LoginState"}},
      {"unreachable", 2, CallOutcome::NoAnswer, 3, LoginAnswer::NoAnswer, {"LoginState"}},
  };
  for (const auto& c : cases) {
    FakeAgent camTemp;
    camTemp.loginState = c.state;
    camTemp.outcome = c.outcome;
    camTemp.loginResult = c.login;
    EXPECT_EQ(ProveAdministrator(camTemp, u"id", u"pw"), c.answer) << c.name;
    EXPECT_EQ(camTemp.calls, c.calls) << c.name;
  }
}

TEST(RepairCallsTest, TheLoginLostBetweenStateAndLoginIsNoAnswer) {
  FakeAgent camTemp;
  camTemp.outcomes["Login"] = CallOutcome::NoAnswer;
  EXPECT_EQ(ProveAdministrator(camTemp, u"", u""), LoginAnswer::NoAnswer);
  EXPECT_EQ(camTemp.calls, (std::vector<std::string>{"LoginState", "Login=,"}));
}

TEST(RepairCallsTest, TheNewNetworkIsWrittenAsTypedThenTheCameraRestarts) {
  FakeAgent camTemp;
  camTemp.TargetMac(u"0.13.136.1.2.255");
  camTemp.calls.clear();
  qzr::device::SelectedCamera camera;
  EXPECT_EQ(WriteNetwork(camTemp, camera, {u"300.1.1.1", u"255.255.0.0", u""}),
            qzr::device::ApplyState::Applied);
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"TargetMac", "TargetMac=0.13.136.1.2.255",
                                      "SetNetwork=300.1.1.1,255.255.0.0,", "Restart=1,0"}));
  EXPECT_EQ(camera.MacAddress, u"00 0D 88 01 02 FF");
  EXPECT_EQ(camera.IpAddress, u"300.1.1.1");
  EXPECT_EQ(camera.SubnetMask, u"255.255.0.0");
  EXPECT_EQ(camera.DefaultGateway, u"");
}

TEST(RepairCallsTest, NothingRestartsAfterAFailedWrite) {
  for (const CallOutcome outcome :
       {CallOutcome::Refused, CallOutcome::NotLoggedIn, CallOutcome::NoAnswer}) {
    FakeAgent camTemp;
    camTemp.outcomes["SetNetwork"] = outcome;
    qzr::device::SelectedCamera camera;
    EXPECT_EQ(WriteNetwork(camTemp, camera, {u"10.0.0.9", u"255.0.0.0", u"10.0.0.1"}),
              qzr::device::ApplyState::NotApplied);
    EXPECT_EQ(camTemp.calls.back().rfind("SetNetwork=", 0), 0u);
  }
}

TEST(RepairCallsTest, ARestartWithoutAnAnswerIsUnknownAndARefusedOneNotApplied) {
  const struct {
    CallOutcome restart;
    qzr::device::ApplyState expected;
  } cases[] = {{CallOutcome::NoAnswer, qzr::device::ApplyState::Unknown},
               {CallOutcome::Refused, qzr::device::ApplyState::NotApplied}};
  for (const auto& c : cases) {
    FakeAgent camTemp;
    camTemp.outcomes["Restart"] = c.restart;
    qzr::device::SelectedCamera camera;
    EXPECT_EQ(WriteNetwork(camTemp, camera, {u"10.0.0.9", u"255.0.0.0", u"10.0.0.1"}), c.expected);
  }
}

// After a lost answer the road waits, asks the camera, and says what it can.
TEST(RepairCallsTest, ALostRestartAnswerIsSettledWithTheCameraAfterTheWait) {
  using qzr::device::ApplyState;
  const struct {
    ApplyState state;
    ApplyState confirmed;
    bool goesOn;
    bool waits;
    bool told;
  } cases[] = {
      {ApplyState::Applied, ApplyState::Unknown, true, true, false},
      {ApplyState::NotApplied, ApplyState::Unknown, false, false, false},
      {ApplyState::Unknown, ApplyState::Applied, true, true, false},
      {ApplyState::Unknown, ApplyState::NotApplied, false, true, false},
      {ApplyState::Unknown, ApplyState::Unknown, true, true, true},
  };
  for (const auto& c : cases) {
    FakeAgent camTemp;
    camTemp.confirmedRestart = c.confirmed;
    bool waited = false;
    bool told = false;
    EXPECT_EQ(
        qzr::app::WaitForRestart(
            camTemp, c.state, [&] { waited = true; }, [&](std::u16string_view) { told = true; }),
        c.goesOn);
    EXPECT_EQ(waited, c.waits);
    EXPECT_EQ(told, c.told);
  }
}

} // namespace
