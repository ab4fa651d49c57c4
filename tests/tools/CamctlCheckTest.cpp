// qzr-camctl's checks before writing over a search of QZR and ONVIF cameras
// (the real qzr-camd on loopback; the ONVIF agent a recording fake that
// would take passwords only in clear).
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "Run.h"
#include "support/FakeAgent.h"

namespace {

using namespace qzr::camctl;

constexpr qzr::protocol::Mac kQzrMac = {0x02, 0x51, 0x5a, 0, 0, 1};
constexpr qzr::protocol::Mac kOnvifMac = {0x00, 0x12, 0x34, 0, 0, 0};

TEST(CamctlCheckTest, APasswordForACameraThatTakesItOnlyInClearIsRefusedUnlessAllowed) {
  uint16_t port = 0;
  {
    asio::io_context io;
    asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
    port = socket.local_endpoint().port();
  }
  DaemonProcess::Options qzrOptions;
  qzrOptions.cameras = 2;
  DaemonProcess qzr(std::move(qzrOptions));
  DaemonProcess::Options onvifOptions;
  onvifOptions.cameras = 1;
  onvifOptions.extraArguments = {
      "--onvif-only",       "--first-mac", "00:12:34:00:00:00",      "--onvif-port",      "8080",
      "--onvif-https-port", "0",           "--onvif-discovery-port", std::to_string(port)};
  DaemonProcess onvif(std::move(onvifOptions));

  qzr::device::AgentSetting setting;
  setting.targets = {qzr.Target()};
  setting.onvifRoutes = {{{asio::ip::address_v4::loopback(), port}, 0, {}}};
  auto fake = std::make_unique<FakeAgent>();
  fake->passwordsInClear = true;
  qzr::device::MixedDeviceAgent searcher(setting, std::move(fake));
  searcher.Search();
  ASSERT_EQ(searcher.DeviceCount(), 3);

  struct Case {
    const char* name;
    qzr::protocol::Mac mac;
    bool newPassword;
    bool allowCleartext;
    bool refused;
  };
  const Case cases[] = {
      {"ONVIF, new password", kOnvifMac, true, false, true},
      {"ONVIF, new password, allowed", kOnvifMac, true, true, false},
      {"ONVIF, address only", kOnvifMac, false, false, false},
      {"QZR, new password", kQzrMac, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraChange change;
    change.camera = MacName(c.mac);
    change.login = {u"admin", u"admin"};
    if (c.newPassword) {
      change.newPassword = u"s3cret_9";
    }
    RunOptions options;
    options.allowCleartext = c.allowCleartext;
    const std::string refusal = CheckBeforeWriting(searcher, {change}, options, true);
    EXPECT_EQ(refusal.find("would cross the network in clear (--allow-cleartext writes it all "
                           "the same)") != std::string::npos,
              c.refused)
        << refusal;
    EXPECT_EQ(refusal.empty(), !c.refused) << refusal;
  }
}

} // namespace
