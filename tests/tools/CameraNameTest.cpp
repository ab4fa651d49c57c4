// Naming a camera by MAC, address or endpoint reference, and which camera of
// a search the name picks.
#include <gtest/gtest.h>

#include "CameraName.h"

namespace {

using namespace qzr::camctl;
using qzr::device::DeviceProtocol;
using qzr::device::FoundCamera;

constexpr const char* kFirstEndpoint = "urn:uuid:717a7200-0000-4000-8000-001234000000";
constexpr const char* kSecondEndpoint = "urn:uuid:717a7200-0000-4000-8000-001234000001";

FoundCamera Camera(const qzr::protocol::Mac& mac, const char* address,
                   const std::string& endpoint = "") {
  FoundCamera camera;
  camera.mac = mac;
  camera.address = asio::ip::make_address_v4(address);
  camera.endpointReference = endpoint;
  camera.protocol = endpoint.empty() ? DeviceProtocol::Qzr : DeviceProtocol::Onvif;
  return camera;
}

// A QZR camera, and two ONVIF cameras that show one link's MAC.
const qzr::protocol::Mac kQzrMac = {0x02, 0x51, 0x5A, 0, 0, 0};
const qzr::protocol::Mac kLinkMac = {0x00, 0x12, 0x34, 0, 0, 0};
const std::vector<FoundCamera> kFound = {Camera(kQzrMac, "127.0.0.20"),
                                         Camera(kLinkMac, "127.0.0.40", kFirstEndpoint),
                                         Camera(kLinkMac, "127.0.0.41", kSecondEndpoint)};

TEST(CameraNameTest, ANamePicksOneCameraOrSaysWhyNot) {
  struct Case {
    const char* name;
    const char* text;
    int picked; // index into kFound; -1: refused
    std::vector<std::string> inRefusal;
  };
  const Case cases[] = {
      {"MAC", "02:51:5a:00:00:00", 0, {}},
      {"MAC with spaces", "02 51 5A 00 00 00", 0, {}},
      {"address", "127.0.0.41", 2, {}},
      {"endpoint reference", kFirstEndpoint, 1, {}},
      {"endpoint reference in capitals", "URN:UUID:717A7200-0000-4000-8000-001234000001", 2, {}},
      {"MAC that two cameras show",
       "00:12:34:00:00:00",
       -1,
       {"00 12 34 00 00 00: 2 cameras answered the search with this MAC; name one by its address "
        "or endpoint reference:",
        "\n  00 12 34 00 00 00  127.0.0.40  " + std::string(kFirstEndpoint),
        "\n  00 12 34 00 00 00  127.0.0.41  " + std::string(kSecondEndpoint)}},
      {"MAC that none shows",
       "02:51:5A:00:00:09",
       -1,
       {"02 51 5A 00 00 09: no camera with this MAC answered the search"}},
      {"address where none answers",
       "127.0.0.99",
       -1,
       {"127.0.0.99: no camera at this address answered the search"}},
      {"endpoint reference none has",
       "urn:uuid:00000000-0000-0000-0000-000000000000",
       -1,
       {"no camera with this endpoint reference answered the search"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto name = ParseCameraName(c.text);
    ASSERT_TRUE(name);
    const NameMatch match = FindNamed(kFound, *name);
    if (c.picked >= 0) {
      EXPECT_EQ(match.camera, &kFound[static_cast<size_t>(c.picked)]);
      EXPECT_EQ(match.refusal, "");
      continue;
    }
    EXPECT_EQ(match.camera, nullptr);
    for (const std::string& part : c.inRefusal) {
      EXPECT_NE(match.refusal.find(part), std::string::npos) << match.refusal;
    }
  }
}

TEST(CameraNameTest, TextsThatNameNoCameraAreRefusedAndQzrCamerasHaveNoEndpointToMatch) {
  for (const char* text : {"", "camera7", "02:51:5A:00:00", "urn:uuid:a b"}) {
    EXPECT_EQ(ParseCameraName(text), std::nullopt) << text;
  }
  // A QZR camera has no endpoint reference: an empty one never matches it.
  const std::vector<FoundCamera> qzrOnly = {Camera(kQzrMac, "127.0.0.20")};
  EXPECT_EQ(FindNamed(qzrOnly, *ParseCameraName("urn:x")).camera, nullptr);
}

TEST(CameraNameTest, NamesAreTheSameByKindAndValue) {
  const auto mac = *ParseCameraName("02-51-5a-00-00-00");
  EXPECT_TRUE(SameName(mac, *ParseCameraName("02:51:5A:00:00:00")));
  EXPECT_FALSE(SameName(mac, *ParseCameraName("127.0.0.20")));
  EXPECT_TRUE(SameName(*ParseCameraName(kFirstEndpoint),
                       *ParseCameraName("URN:UUID:717A7200-0000-4000-8000-001234000000")));
}

} // namespace
