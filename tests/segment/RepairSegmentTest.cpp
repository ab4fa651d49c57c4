// The program's windows on real (virtual) segments: the repair road from the
// camera list to the new list, for a camera on another subnet; and what a
// listener on the segment learns from a repair.
#include <QLineEdit>
#include <QPushButton>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "DaemonProcess.h"
#include "SegmentFixture.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/protocol/MacNotation.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "repair/RepairRoad.h"
#include "support/RecordedLogin.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "text/Utf.h"
#include "wizard/WizardRoad.h"

namespace {

// A host on the segment: it receives every broadcast frame, and no unicast
// of others. Records, from the computer's interface on the segment, the
// broadcast frames to or from the discovery port, as any host there gets
// them (the computer's own ones included).
class BroadcastListener {
public:
  explicit BroadcastListener(const std::string& interface)
      : socket_(::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL))) {
    if (socket_ < 0) {
      throw std::runtime_error(std::string("packet socket: ") + std::strerror(errno));
    }
    const int buffer = 8 << 20;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    if (where.sll_ifindex == 0 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
      ::close(socket_);
      throw std::runtime_error("cannot listen on " + interface);
    }
  }
  ~BroadcastListener() { ::close(socket_); }
  BroadcastListener(const BroadcastListener&) = delete;
  BroadcastListener& operator=(const BroadcastListener&) = delete;

  // The UDP payloads of the broadcast frames recorded so far.
  std::vector<std::string> Datagrams() {
    std::array<uint8_t, 65536> frame{};
    while (true) {
      const ssize_t n = ::recv(socket_, frame.data(), frame.size(), 0);
      if (n < 0) {
        return datagrams_;
      }
      Take(frame.data(), static_cast<size_t>(n));
    }
  }

private:
  void Take(const uint8_t* frame, size_t size) {
    constexpr size_t kEthernet = 14;
    constexpr uint16_t kIpv4 = 0x0800;
    constexpr uint8_t kUdp = 17;
    if (size < kEthernet + 20 ||
        !std::all_of(frame, frame + 6, [](uint8_t b) { return b == 0xFF; }) ||
        ((frame[12] << 8) | frame[13]) != kIpv4) {
      return;
    }
    const uint8_t* ip = frame + kEthernet;
    const size_t header = static_cast<size_t>(ip[0] & 0x0F) * 4;
    const bool fragment = (((ip[6] & 0x3F) << 8) | ip[7]) != 0;
    if (ip[9] != kUdp || fragment || size < kEthernet + header + 8) {
      return;
    }
    const uint8_t* udp = ip + header;
    const auto port = [](const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); };
    const size_t length = port(udp + 4);
    if ((port(udp) != qzr::protocol::kDiscoveryPort &&
         port(udp + 2) != qzr::protocol::kDiscoveryPort) ||
        length < 8 || size < kEthernet + header + length) {
      return;
    }
    datagrams_.emplace_back(reinterpret_cast<const char*>(udp + 8), length - 8);
  }

  int socket_;
  std::vector<std::string> datagrams_;
};

TEST_F(SegmentTest, TheRepairRoadMovesACameraFromAnotherSubnetOntoTheList) {
  RecordingServices services;
  // The camera's system sets its new address while it boots; the wait lasts
  // until it takes connections there.
  services.onWait = [this] {
    LostCameraTakes("10.77.0.23");
    EXPECT_TRUE(AwaitCameraAt("10.77.0.23"));
  };
  const auto heardOn = std::make_shared<qzr::device::InterfacesHeardOn>();
  qzr::device::NetworkDeviceAgent cam(Targets(), heardOn);
  qzr::device::NetworkDeviceAgent camTemp(Targets(), heardOn);
  {
    qzr::app::App app(cam, camTemp);
    qzr::wizard::WizardRoad wizard(app);
    qzr::repair::RepairRoad repair(app);
    app.UseRoads(wizard, repair);
    app.Start();
    Settle();
    auto& list = app.frmMain();
    ASSERT_EQ(list.FoundCount(), 4);
    const int lost = RowOf(list, kLost.camera.address);
    ASSERT_GE(lost, 0);

    // Its web page is out of reach until it is repaired.
    list.SelectRow(lost);
    list.Command2_Click();
    EXPECT_TRUE(services.browserStarts.empty());
    ASSERT_EQ(services.messages.size(), 1U);
    EXPECT_TRUE(services.messages[0].text.contains(QStringLiteral("another network")));

    list.Command1_Click();
    ASSERT_TRUE(repair.frmMessage.Loaded());
    repair.frmMessage().CmdYes->click();
    Settle();
    auto& login = repair.frmChackPassWord();
    login.Text1->setText("admin");
    login.TxtPassWord->setText("admin");
    login.CmdYes->click();
    Settle();
    ASSERT_TRUE(repair.frmChangeIPAddress.Loaded());
    auto& change = repair.frmChangeIPAddress();
    EXPECT_EQ(change.Text2->text(), "255.255.255.0");
    change.Text1->setText("10.77.0.23");
    change.Text3->setText("10.77.0.1");
    change.CmdOk->click();
    Settle();

    auto& fresh = app.frmMain();
    EXPECT_EQ(fresh.FoundCount(), 4);
    EXPECT_EQ(RowOf(fresh, kLost.camera.address), -1);
    const int moved = RowOf(fresh, "10.77.0.23");
    ASSERT_GE(moved, 0);
    // It answers at its new address: Wizard now leads to the wizard.
    fresh.SelectRow(moved);
    fresh.Command1_Click();
    EXPECT_TRUE(wizard.IsOpen());
  }
  Settle();
}

// The repair by MAC goes by broadcast, so every host on the segment records
// its login and its sealed messages; none of it tests a password offline.
TEST_F(SegmentTest, AListenerThatRecordsARepairByMacHoldsNothingThatTestsAGuess) {
  BroadcastListener listener(VirtualSegment::ComputerInterface(0));
  const auto heardOn = std::make_shared<qzr::device::InterfacesHeardOn>();
  qzr::device::NetworkDeviceAgent cam(Targets(), heardOn);
  qzr::device::NetworkDeviceAgent camTemp(Targets(), heardOn);
  cam.Search();
  ASSERT_EQ(cam.DeviceCount(), 4);
  camTemp.TargetIp(qzr::text::FromUtf8(kLost.camera.address));
  camTemp.TargetMac(kLost.agentMac);
  camTemp.TargetPort(8481);
  ASSERT_EQ(camTemp.Connect(), 0); // outside the computer's networks: by MAC only
  ASSERT_EQ(camTemp.LoginState(), 2);
  ASSERT_EQ(camTemp.Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(camTemp.SetNetwork(u"10.77.0.23", u"255.255.255.0", u"10.77.0.1"));
  ASSERT_TRUE(camTemp.Restart(1, 0));
  LostCameraTakes("10.77.0.23");
  ASSERT_TRUE(AwaitCameraAt("10.77.0.23"));

  const std::vector<std::string> recording = listener.Datagrams();
  // The whole repair: the writes and the restart, both ways, sealed.
  EXPECT_GE(recorded_login::Read(recording).sealed, 4U);
  const std::string mac(kLost.agentMac.begin(), kLost.agentMac.end());
  recorded_login::ExpectNoGuessCanBeTested(recording, *qzr::protocol::ParseAgentNotation(mac),
                                           "admin", {"admin", "admim"});
}

} // namespace
