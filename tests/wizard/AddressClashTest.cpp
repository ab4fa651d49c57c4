// The address clash check: which camera of a fresh search already answers at
// a new address, against a real qzr-camd on loopback.
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "device/NetworkDeviceAgent.h"
#include "text/Utf.h"
#include "wizard/AddressClash.h"

namespace {

using namespace qzr::wizard;
using qzr::text::FromUtf8;

struct SameAddressCase {
  std::u16string a;
  std::u16string b;
  bool same;
};

class SameAddressCases : public testing::TestWithParam<SameAddressCase> {};

TEST_P(SameAddressCases, CompareDottedAddressesByValueAndAnythingElseAsText) {
  EXPECT_EQ(SameAddress(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(SameAddress(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAddressCases,
                         testing::Values(SameAddressCase{u"127.0.0.7", u"127.0.0.7", true},
                                         SameAddressCase{u"127.0.0.7", u"127.0.0.70", false},
                                         SameAddressCase{u"127.0.0.7", u"127.0.7.0", false},
                                         // The pages accept leading zeros and groups up to 299;
                                         // such a text is no address and matches only itself.
                                         SameAddressCase{u"127.0.0.07", u"127.0.0.7", false},
                                         SameAddressCase{u"127.0.0.256", u"127.0.0.256", true},
                                         SameAddressCase{u"127.0.0.256", u"127.0.1.0", false},
                                         SameAddressCase{u"", u"0.0.0.0", false}));

// A daemon of three cameras and a search agent on it.
class AddressClashTest : public testing::Test {
protected:
  AddressClashTest() : daemon_(Options()), cam_({daemon_.Target()}) {}

  static DaemonProcess::Options Options() {
    DaemonProcess::Options options;
    options.cameras = 3;
    return options;
  }
  std::u16string Address(int n) const { return FromUtf8(daemon_.CameraAddress(n)); }
  std::u16string Mac(int n) const { return u"2.81.90.0.0." + FromUtf8(std::to_string(n)); }

  DaemonProcess daemon_;
  qzr::device::NetworkDeviceAgent cam_;
};

TEST_F(AddressClashTest, NamesTheOtherCameraAtTheAddress) {
  EXPECT_EQ(FindAddressClash(cam_, Address(2), Mac(0)), Mac(2));
  EXPECT_EQ(AddressClashMessage(Address(2), Mac(2)),
            u"The IP Address " + Address(2) +
                u" is already used by the camera 02 51 5A 00 00 02. Please choose another "
                u"IP Address.");
}

TEST_F(AddressClashTest, TheCamerasOwnAddressAndAFreeOneAreNoClash) {
  EXPECT_EQ(FindAddressClash(cam_, Address(0), Mac(0)), std::nullopt);
  EXPECT_EQ(FindAddressClash(cam_, FromUtf8(daemon_.SpareAddress(0)), Mac(0)), std::nullopt);
}

TEST_F(AddressClashTest, AsksAfreshAndKeepsTheList) {
  cam_.Search();
  cam_.DeviceIndex(1);
  // A camera that went away since the list was filled no longer clashes.
  daemon_.Kill();
  EXPECT_EQ(FindAddressClash(cam_, Address(2), Mac(1)), std::nullopt);
  daemon_.Start();
  ASSERT_EQ(FindAddressClash(cam_, Address(0), Mac(2)), Mac(0));
  EXPECT_EQ(cam_.DeviceCount(), 3);
  EXPECT_EQ(cam_.DeviceMac(), Mac(1));
  EXPECT_EQ(cam_.DeviceIp(), Address(1));
}

// Only a dotted IPv4 address is asked for: anything else is the camera's to
// refuse when it is written.
TEST_F(AddressClashTest, ATextThatIsNoAddressIsNoClash) {
  for (const char16_t* typed : {u"299.1.1.1", u"127.0.0", u"", u"camera"}) {
    EXPECT_EQ(FindAddressClash(cam_, typed, Mac(0)), std::nullopt);
  }
  EXPECT_EQ(AddressClashMessage(u"10.0.0.9", u""),
            u"The IP Address 10.0.0.9 is already used by another camera. Please choose another IP "
            u"Address.");
}

TEST(OtherCameraAtTest, TakesTheFirstOtherCameraInTheListsOrder) {
  const std::vector<ListedCamera> cameras = {
      {u"2.81.90.0.0.0", u"10.0.0.5"}, {u"2.81.90.0.0.1", u"10.0.0.5"}, {u"2.81.90.0.0.2", u"x"}};
  EXPECT_EQ(OtherCameraAt(cameras, u"10.0.0.5", u"2.81.90.0.0.2"), u"2.81.90.0.0.0");
  EXPECT_EQ(OtherCameraAt(cameras, u"10.0.0.5", u"2.81.90.0.0.0"), u"2.81.90.0.0.1");
  EXPECT_EQ(OtherCameraAt(cameras, u"x", u"2.81.90.0.0.2"), std::nullopt);
}

} // namespace
