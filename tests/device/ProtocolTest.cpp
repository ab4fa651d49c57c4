/*
 * Exercises the wire protocol and the discovery helpers through their public functions. Messages
 * are built, encoded and decoded back, hand-built byte strings are fed to Decode to reach each
 * rejection path, and the MAC, discovery-target and interface-selection helpers are checked on
 * fixed inputs. WithPayload and FieldBytes write frames by hand, so they can produce malformed
 * input that Encode would never produce.
 */
#include <gtest/gtest.h>

#include "device/NetworkDeviceAgent.h"
#include "device/protocol/MacNotation.h"
#include "device/protocol/Message.h"

namespace {

using namespace qzr::protocol;

// The request id has four distinct bytes, so a byte-order slip in the header changes the decoded
// id. The string value ends in a two-byte UTF-8 sequence, and the negative integer checks sign
// handling.
Message Sample() {
  Message message(Type::SetParam, 0xA1B2C3D4);
  message.Add(Tag::Name, "WlanESSID").Add(Tag::Str, "Caf\xC3\xA9").AddI32(Tag::Int, -5);
  return message;
}

TEST(ProtocolTest, MessagesSurviveTheRoundTrip) {
  const std::string bytes = Encode(Sample());
  // The frame opens with the magic "QZ", version byte 1 and the type byte, which this check shows
  // is 0x16 for SetParam.
  ASSERT_EQ(bytes.substr(0, 4), std::string("QZ\x01\x16", 4));
  const auto decoded = Decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type(), Type::SetParam);
  EXPECT_EQ(decoded->requestId(), 0xA1B2C3D4U);
  EXPECT_EQ(*decoded->Find(Tag::Name), "WlanESSID");
  EXPECT_EQ(*decoded->Find(Tag::Str), "Caf\xC3\xA9");
  EXPECT_EQ(decoded->I32(Tag::Int), -5);
  // For a complete buffer, FrameSize must report the whole frame, header included.
  EXPECT_EQ(FrameSize(bytes), bytes.size());
}

TEST(ProtocolTest, CameraRecordsNestInsideAReply) {
  Message record;
  record.Add(Tag::Mac, std::string(6, '\x01')).AddI32(Tag::DeviceType, 1 << 29);
  Message reply(Type::DiscoverReply, 7);
  // EncodeFields serializes the record's fields without a frame header, and they travel as the
  // bytes of one Camera field. DecodeFields reverses that, so two fields go in and two come out.
  reply.Add(Tag::Camera, EncodeFields(record.fields()));
  const auto decoded = Decode(Encode(reply));
  ASSERT_TRUE(decoded);
  const auto fields = DecodeFields(*decoded->Find(Tag::Camera));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->size(), 2U);
}

// Builds a header by hand: magic, version 1, a type byte, four zero bytes, then the payload length
// as two big-endian bytes, so the header is 10 bytes. For example, a 300-byte payload gets length
// bytes 0x01 0x2C.
std::string WithPayload(std::string_view payload, char type = 0x16) {
  std::string bytes("QZ\x01", 3);
  bytes += type;
  bytes += std::string(4, '\0');
  bytes += static_cast<char>(payload.size() >> 8);
  bytes += static_cast<char>(payload.size() & 0xFF);
  return bytes + std::string(payload);
}

// A field is one tag byte, a two-byte big-endian length and the value, the same length layout
// WithPayload uses for the frame.
std::string FieldBytes(uint8_t tag, std::string_view value) {
  std::string out(1, static_cast<char>(tag));
  out += static_cast<char>(value.size() >> 8);
  out += static_cast<char>(value.size() & 0xFF);
  return out + std::string(value);
}

TEST(ProtocolTest, RefusesMalformedInputOfEveryKind) {
  const std::string good = Encode(Sample());
  // A tag-20 field whose value is another, empty tag-20 field; the case below sends it with type
  // byte 2.
  const std::string nestedCamera = FieldBytes(20, FieldBytes(20, ""));
  // Each case breaks one rule. Six bytes end inside the 10-byte header, and cutting or adding one
  // byte breaks the stated length. One field header has two of its three bytes, and another field
  // states 9 bytes with only 3 present. 0xC3 needs a continuation byte, which '(' is not, and ED
  // A0 80 encodes a UTF-16 surrogate, which UTF-8 forbids.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only in part", good.substr(0, 6)},
      {"wrong magic", "XZ" + good.substr(2)},
      {"wrong version", std::string("QZ\x02", 3) + good.substr(3)},
      {"unknown type", WithPayload("", 99)},
      {"payload shorter than stated", good.substr(0, good.size() - 1)},
      {"payload longer than stated", good + "x"},
      {"truncated field header", WithPayload(std::string("\x07\x00", 2))},
      {"field longer than payload", WithPayload(std::string("\x07\x00\x09"
                                                            "abc",
                                                            6))},
      {"unknown tag", WithPayload(FieldBytes(200, "x"))},
      {"fixed-size field of wrong size", WithPayload(FieldBytes(1, "12345"))},
      {"invalid UTF-8", WithPayload(FieldBytes(7, "\xC3("))},
      {"surrogate in UTF-8", WithPayload(FieldBytes(7, "\xED\xA0\x80"))},
      {"camera inside a camera", WithPayload(nestedCamera, 2)},
      {"oversized payload", WithPayload(std::string(kMaxPayload + 1, '\0'))},
  };
  // Only the absence of a value is checked, so a case passes whatever the reason Decode refuses
  // it; the label printed on failure names the case.
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.bytes).has_value()) << c.what;
  }
}

TEST(ProtocolTest, RefusesToEncodeOversizedMessages) {
  Message message(Type::SetParam, 1);
  // The string alone fills kMaxPayload, and its three-byte field header pushes the payload past
  // the limit, so Encode must return an empty string instead of a frame.
  message.Add(Tag::Str, std::string(kMaxPayload, 'x'));
  EXPECT_TRUE(Encode(message).empty());
}

TEST(ProtocolTest, MacNotationsRoundTrip) {
  // 0x5A is 90, and 17, 51, 68 and 255 are 0x11, 0x33, 0x44 and 0xFF. So the dotted agent form is
  // decimal, while the colon and display forms are two-digit uppercase hex; parsing the colon form
  // also accepts lowercase.
  const Mac mac = {0x02, 17, 0x5A, 51, 68, 255};
  EXPECT_EQ(AgentNotation(mac), "2.17.90.51.68.255");
  EXPECT_EQ(ParseAgentNotation("2.17.90.51.68.255"), mac);
  EXPECT_EQ(ColonNotation(mac), "02:11:5A:33:44:FF");
  EXPECT_EQ(ParseColonNotation("02:11:5a:33:44:ff"), mac);
  EXPECT_EQ(DisplayNotation(mac), "02 11 5A 33 44 FF");
  // Rejected in turn: empty, five parts, a part above 255, seven parts, a non-digit, and an empty
  // part.
  for (const char* bad :
       {"", "1.2.3.4.5", "1.2.3.4.5.256", "1.2.3.4.5.6.7", "a.2.3.4.5.6", "1..2.3.4.5"}) {
    EXPECT_FALSE(ParseAgentNotation(bad)) << bad;
  }
  // Rejected in turn: empty, five groups, the wrong separator, a non-hex digit, and a three-digit
  // group.
  for (const char* bad :
       {"", "02:51:5A:00:00", "02-51-5A-00-00-00", "02:51:5A:00:00:0G", "02:51:5A:00:00:000"}) {
    EXPECT_FALSE(ParseColonNotation(bad)) << bad;
  }
}

TEST(ProtocolTest, DiscoverySettingIsAddressAndPort) {
  std::string error;
  // The network comes out as /8 for the loopback address and as /32 for 10.1.2.3. Refused below:
  // no port, an empty port, port 0, a host name, and a port above 65535.
  const auto loopback = qzr::device::ParseDiscoveryTarget("127.0.0.1:8480", error);
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->network.prefix_length(), 8);
  const auto unicast = qzr::device::ParseDiscoveryTarget("10.1.2.3:9000", error);
  ASSERT_TRUE(unicast);
  EXPECT_EQ(unicast->network.prefix_length(), 32);
  for (const auto* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "host:80", "1.2.3.4:70000"}) {
    EXPECT_FALSE(qzr::device::ParseDiscoveryTarget(bad, error)) << bad;
  }
}

TEST(ProtocolTest, ASegmentIsSearchedByBroadcastOutOfEveryInterfaceThatCanCarryIt) {
  using qzr::device::InterfaceAddress;
  // Builds an interface that is up and broadcast-capable; each special case below then changes one
  // flag, so it differs from a usable interface in one way only.
  const auto Item = [](const char* name, unsigned index, const char* address, const char* mask) {
    InterfaceAddress item;
    item.name = name;
    item.index = index;
    item.address = asio::ip::make_address_v4(address);
    item.mask = asio::ip::make_address_v4(mask);
    item.up = item.broadcast = true;
    return item;
  };
  InterfaceAddress loopback = Item("lo", 1, "127.0.0.1", "255.0.0.0");
  loopback.loopback = true;
  InterfaceAddress down = Item("eth2", 4, "10.9.0.1", "255.255.0.0");
  down.up = false;
  InterfaceAddress pointToPoint = Item("tun0", 5, "10.8.0.2", "255.255.255.255");
  pointToPoint.broadcast = false;
  // Of the five interfaces, only eth0 and eth1 qualify: lo is loopback, eth2 is down and tun0
  // cannot broadcast.
  const auto targets =
      qzr::device::SegmentTargets({loopback, Item("eth0", 2, "10.77.0.1", "255.255.255.0"), down,
                                   pointToPoint, Item("eth1", 3, "10.78.0.1", "255.255.0.0")});
  ASSERT_EQ(targets.size(), 2U);
  const struct {
    unsigned index;
    const char* source;
    const char* network;
  } expected[] = {{2, "10.77.0.1", "10.77.0.0/24"}, {3, "10.78.0.1", "10.78.0.0/16"}};
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].route.to,
              asio::ip::udp::endpoint(asio::ip::address_v4::broadcast(), kDiscoveryPort));
    EXPECT_EQ(targets[i].route.interfaceIndex, expected[i].index);
    EXPECT_EQ(targets[i].route.source.to_string(), expected[i].source);
    EXPECT_EQ(targets[i].network.canonical().to_string(), expected[i].network);
  }
}

} // namespace
