// WS-Discovery messages on the shared ONVIF wire: the agent's probes as the
// camera reads them, the camera's answers as the agent reads them, and what
// the agent's reading refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device/onvif/wire/Discovery.h"
#include "onvifwire/DiscoverySamples.h"

namespace {

using namespace qzr::onvif::wire::discovery;
using onvif_wire_test::Answer;
using onvif_wire_test::TargetAt;

// Two fresh ids must differ, and each is urn:uuid: followed by 36 characters, the length of a
// hyphenated UUID. Both probe shapes are written and read back, keeping the id and matching the
// types.
TEST(OnvifWireDiscovery, TheCameraServiceTakesOurProbeForAnOnvifDeviceWithItsFreshId) {
  const std::string first = NewMessageId();
  const std::string second = NewMessageId();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with("urn:uuid:")) << first;
  EXPECT_EQ(first.size(), std::string("urn:uuid:").size() + 36);
  for (const ProbeShape shape : {ProbeShape::Transmitter, ProbeShape::Device}) {
    const auto probe = ReadProbe(ProbeMessage(first, shape));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->messageId, first);
    EXPECT_TRUE(probe->typesMatch);
    // The shape a strict camera answers.
    EXPECT_EQ(probe->strictShape, shape == ProbeShape::Transmitter);
    EXPECT_TRUE(Wants(*probe, {"onvif://www.onvif.org/name/Any"}));
  }
}

// The probe byte for byte: compact, every prefix declared on the envelope,
// the one type alone, as strict cameras take it.
TEST(OnvifWireDiscovery, TheProbeKeepsTheShapeStrictCamerasTake) {
  // urn:uuid:1 shows the id is put into MessageID as given, with no check of its form.
  EXPECT_EQ(ProbeMessage("urn:uuid:1", ProbeShape::Transmitter),
            R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
            R"(xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
            R"(xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
            R"(xmlns:dn="http://www.onvif.org/ver10/network/wsdl" )"
            R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><s:Header>)"
            R"(<a:MessageID>urn:uuid:1</a:MessageID>)"
            R"(<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>)"
            R"(<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>)"
            R"(</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types>)"
            R"(</d:Probe></s:Body></s:Envelope>)");
}

TEST(OnvifWireDiscovery, TheCameraServicesProbeMatchesAreReadWhole) {
  // Scopes and XAddrs are compared against TargetAt with an empty endpoint reference, so they
  // depend only on the address.
  const auto read = ReadProbeMatches(Answer("urn:uuid:ours", TargetAt("10.0.0.5", "urn:uuid:cam")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->relatesTo, "urn:uuid:ours");
  ASSERT_EQ(read->matches.size(), 1u);
  EXPECT_EQ(read->matches[0].endpointReference, "urn:uuid:cam");
  EXPECT_EQ(read->matches[0].scopes, TargetAt("10.0.0.5", "").scopes);
  EXPECT_EQ(read->matches[0].xaddrs, TargetAt("10.0.0.5", "").xaddrs);
}

// Each case changes one thing in a good answer. Because the unchanged answer still reads, each
// refusal comes from that change alone.
TEST(OnvifWireDiscovery, AnythingButABoundedWellFormedProbeMatchesIsDropped) {
  const std::string good = Answer("urn:uuid:ours", TargetAt("10.0.0.5", "urn:uuid:cam"));
  // Only the first occurrence is replaced. The EXPECT_NE flags a sample whose text has drifted,
  // since that case would otherwise quietly be the good answer.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string manyScopes;
  // The <= gives kMaxListItems + 1 scopes, one past the list bound, before the other scopes are
  // even counted.
  for (size_t i = 0; i <= kMaxListItems; ++i) {
    manyScopes += " onvif://www.onvif.org/x/" + std::to_string(i);
  }
  std::string manyMatches = good;
  // match runs from the first <d:ProbeMatch> to </d:ProbeMatches>, the one match element.
  // Inserting kMaxMatchesPerAnswer copies leaves one more match than the bound.
  const std::string match = good.substr(
      good.find("<d:ProbeMatch>"), good.find("</d:ProbeMatches>") - good.find("<d:ProbeMatch>"));
  for (size_t i = 0; i < kMaxMatchesPerAnswer; ++i) {
    manyMatches.insert(manyMatches.find("</d:ProbeMatches>"), match);
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not XML", "<s:Envelope"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a Hello", replaced("discovery/ProbeMatches</a:Action>", "discovery/Hello</a:Action>")},
      {"a RelatesTo too long",
       replaced("urn:uuid:ours</a:RelatesTo",
                std::string(kMaxItemSize + 1, 'x').append("</a:RelatesTo"))},
      {"a match without identity", replaced("<a:Address>urn:uuid:cam</a:Address>", "")},
      {"too many scopes", replaced("onvif://www.onvif.org/name/Lobby%20Cam", manyScopes)},
      {"a scope too long", replaced("Lobby%20Cam", std::string(kMaxItemSize, 'x'))},
      {"too many matches", manyMatches},
      {"a document type", "<!DOCTYPE s [<!ENTITY e 'x'>]>" + good},
      {"oversized", good + std::string(kMaxProbeMatchesSize, ' ')},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(ReadProbeMatches(bytes)) << name;
  }
  EXPECT_TRUE(ReadProbeMatches(good));
  // What irregular cameras send is read: no RelatesTo, a SOAP 1.1 envelope.
  const auto loose =
      ReadProbeMatches(replaced("a:RelatesTo>urn:uuid:ours</a:RelatesTo", "a:Foo>x</a:Foo"));
  // Renaming the element drops RelatesTo, yet the answer is still read.
  ASSERT_TRUE(loose);
  // A missing RelatesTo reads as an empty string, not a failure.
  EXPECT_EQ(loose->relatesTo, "");
  // The SOAP 1.1 envelope namespace is accepted in place of SOAP 1.2.
  EXPECT_TRUE(ReadProbeMatches(replaced("http://www.w3.org/2003/05/soap-envelope",
                                        "http://schemas.xmlsoap.org/soap/envelope/")));
}

} // namespace
