#include <gtest/gtest.h>

#include "Discovery.h"
#include "Http.h"
#include "OnvifRequests.h"
#include "Soap.h"

namespace {

using namespace qzr::camd::onvif;
using State = http::Parsed::State;

TEST(OnvifHttp, ReadsRequestsAndRefusesWhatItMustNot) {
  const std::string body = "<x/>";
  const std::string head = "POST /onvif/device_service HTTP/1.1\r\nHost: c\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    State state;
    int status;
  };
  const Case cases[] = {
      {"whole", head + "Content-Length: 4\r\n\r\n" + body, State::Complete, 0},
      {"head only so far", head, State::Incomplete, 0},
      {"body still coming", head + "Content-Length: 10\r\n\r\n<x/>", State::Incomplete, 0},
      {"no body", head + "\r\n", State::Complete, 0},
      {"blank lines first", "\r\n\r\n" + head + "\r\n", State::Complete, 0},
      {"head too large", head + "X: " + std::string(http::kMaxHead, 'a') + "\r\n\r\n",
       State::Refused, 431},
      {"head too large, unfinished", head + std::string(http::kMaxHead + 1, 'a'), State::Refused,
       431},
      {"too many headers",
       [&] {
         std::string many = head;
         for (size_t i = 0; i <= http::kMaxHeaders; ++i) {
           many += "X" + std::to_string(i) + ": 1\r\n";
         }
         return many + "\r\n";
       }(),
       State::Refused, 431},
      {"body too large", head + "Content-Length: 65537\r\n\r\n", State::Refused, 413},
      {"length not a number", head + "Content-Length: 4x\r\n\r\n", State::Refused, 400},
      {"negative length", head + "Content-Length: -1\r\n\r\n", State::Refused, 400},
      {"two lengths", head + "Content-Length: 4\r\nContent-Length: 5\r\n\r\n" + body,
       State::Refused, 400},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n", State::Refused, 501},
      {"HTTP/2", "POST / HTTP/2.0\r\n\r\n", State::Refused, 505},
      {"no version", "POST /\r\n\r\n", State::Refused, 400},
      {"folded header", head + " folded\r\n\r\n", State::Refused, 400},
      {"bad method", "PO ST / HTTP/1.1\r\n\r\n", State::Refused, 400},
  };
  for (const Case& item : cases) {
    const http::Parsed parsed = http::ParseRequest(item.bytes);
    EXPECT_EQ(parsed.state, item.state) << item.name;
    EXPECT_EQ(parsed.status, item.status) << item.name;
  }
}

TEST(OnvifHttp, KeepsRequestsApartAndReadsConnection) {
  const std::string first = "POST /a HTTP/1.1\r\nContent-Length: 3\r\ncontent-type: x\r\n\r\nabc";
  const std::string second = "POST /b HTTP/1.1\r\nConnection: Close\r\n\r\n";
  const http::Parsed parsed = http::ParseRequest(first + second);
  ASSERT_EQ(parsed.state, State::Complete);
  EXPECT_EQ(parsed.consumed, first.size());
  EXPECT_EQ(parsed.request.body, "abc");
  EXPECT_TRUE(parsed.request.keepAlive);
  ASSERT_NE(parsed.request.Header("Content-Type"), nullptr);
  const http::Parsed next = http::ParseRequest(second);
  EXPECT_EQ(next.request.target, "/b");
  EXPECT_FALSE(next.request.keepAlive);
  EXPECT_FALSE(http::ParseRequest("POST / HTTP/1.0\r\n\r\n").request.keepAlive);
}

// Framing as some cameras get it wrong: in chunks, or a length over the body.
TEST(OnvifHttp, WritesTheFramingQuirksAsTold) {
  http::Response response;
  response.body = "abcde";
  response.chunked = true;
  const std::string chunked = http::Serialise(response, false);
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_EQ(chunked.find("Content-Length"), std::string::npos);
  EXPECT_TRUE(chunked.ends_with("\r\n\r\n2\r\nab\r\n3\r\ncde\r\n0\r\n\r\n")) << chunked;

  response.chunked = false;
  response.lengthSurplus = 16;
  const std::string overLong = http::Serialise(response, false);
  EXPECT_NE(overLong.find("Content-Length: 21\r\n"), std::string::npos) << overLong;
  EXPECT_TRUE(overLong.ends_with("\r\n\r\nabcde"));
}

// A camera that speaks SOAP 1.1 only: its answers and faults in that form,
// the most precise code as the faultcode.
TEST(OnvifSoap, RewritesAnswersAndFaultsAsSoap11) {
  http::Response fault = Fault("env:Sender", {"ter:NotAuthorized"}, "Denied");
  ToSoap11(fault);
  EXPECT_EQ(fault.status, 500);
  EXPECT_EQ(fault.contentType, "text/xml; charset=utf-8");
  EXPECT_NE(fault.body.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos);
  EXPECT_NE(fault.body.find("<faultcode>ter:NotAuthorized</faultcode>"), std::string::npos)
      << fault.body;
  EXPECT_NE(fault.body.find("<faultstring>Denied</faultstring>"), std::string::npos);
  EXPECT_EQ(fault.body.find("env:Code"), std::string::npos);

  const http::Response mismatch = Soap11VersionMismatch();
  EXPECT_NE(mismatch.body.find("<faultcode>env:VersionMismatch</faultcode>"), std::string::npos)
      << mismatch.body;
  http::Response plain = Fault("env:Receiver", {}, "Broken");
  ToSoap11(plain);
  EXPECT_NE(plain.body.find("<faultcode>env:Server</faultcode>"), std::string::npos) << plain.body;
}

std::string Probe(std::string_view types, std::string_view id = "urn:uuid:1",
                  std::string_view scopes = {}) {
  return std::string(R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
                     R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
                     R"(xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
                     R"(xmlns:dn="http://www.onvif.org/ver10/network/wsdl" )"
                     R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl" )"
                     R"(xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof">)"
                     R"(<e:Header><w:MessageID>)") +
         std::string(id) +
         R"(</w:MessageID><w:To e:mustUnderstand="1">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>)"
         R"(<w:Action e:mustUnderstand="1">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>)"
         R"(</e:Header><e:Body><d:Probe>)" +
         std::string(types) + std::string(scopes) + "</d:Probe></e:Body></e:Envelope>";
}

TEST(OnvifDiscovery, ProbesMatchByNamespaceAndLocalName) {
  qzr::camd::CameraSettings camera;
  camera.mac = {0x02, 0x51, 0x5A, 0, 0, 1};
  const auto scopes = discovery::ScopesOf(camera);
  struct Case {
    const char* name;
    std::string probe;
    bool wanted;
  };
  const Case cases[] = {
      {"video transmitter", Probe("<d:Types>dn:NetworkVideoTransmitter</d:Types>"), true},
      {"device", Probe("<d:Types>tds:Device</d:Types>"), true},
      {"both", Probe("<d:Types> dn:NetworkVideoTransmitter\n tds:Device </d:Types>"), true},
      {"no types", Probe(""), true},
      {"a prefix of its own on the element",
       Probe(
           R"(<d:Types xmlns:x="http://www.onvif.org/ver10/network/wsdl">x:NetworkVideoTransmitter</d:Types>)"),
       true},
      {"the right prefix for another namespace",
       Probe(R"(<d:Types xmlns:dn="urn:other">dn:NetworkVideoTransmitter</d:Types>)"), false},
      {"a network browser's device", Probe("<d:Types>wsdp:Device</d:Types>"), false},
      {"ours and another", Probe("<d:Types>tds:Device wsdp:Device</d:Types>"), false},
      {"undeclared prefix", Probe("<d:Types>zz:Device</d:Types>"), false},
      {"our hardware scope",
       Probe("", "urn:uuid:2", "<d:Scopes>onvif://www.onvif.org/hardware/</d:Scopes>"), true},
      {"the MAC scope",
       Probe("", "urn:uuid:2",
             "<d:Scopes>onvif://www.onvif.org/MacAddress/02-51-5A-00-00-01</d:Scopes>"),
       true},
      {"another camera's MAC",
       Probe("", "urn:uuid:2",
             "<d:Scopes>onvif://www.onvif.org/MacAddress/02-51-5A-00-00-02</d:Scopes>"),
       false},
      {"a segment prefix only by text",
       Probe("", "urn:uuid:2", "<d:Scopes>onvif://www.onvif.org/hard</d:Scopes>"), false},
      {"an unknown MatchBy",
       Probe("", "urn:uuid:2",
             R"(<d:Scopes MatchBy="urn:odd">onvif://www.onvif.org/hardware</d:Scopes>)"),
       false},
  };
  for (const Case& item : cases) {
    const auto probe = discovery::ReadProbe(item.probe);
    ASSERT_TRUE(probe) << item.name;
    EXPECT_EQ(discovery::Wants(*probe, scopes), item.wanted) << item.name;
  }
  EXPECT_FALSE(discovery::ReadProbe(Probe("", "")));
  EXPECT_FALSE(discovery::ReadProbe("<not-soap/>"));
  EXPECT_FALSE(discovery::ReadProbe(""));
}

TEST(OnvifDiscovery, ProbeMatchesCarryWhatClientsLookFor) {
  discovery::Target target{
      discovery::EndpointOf({0x02, 0x51, 0x5A, 0, 0, 1}),
      {"onvif://www.onvif.org/name/QZR"},
      {"http://10.0.0.2/onvif/device_service", "https://10.0.0.2/onvif/device_service"},
      3};
  discovery::Sequence sequence;
  const std::string text = discovery::ProbeMatchesMessage(target, "urn:uuid:asked", sequence);
  pugi::xml_document document;
  ASSERT_TRUE(wire::ParseDocument(document, text));
  const auto header = Child(document.document_element(), ns::kSoap, "Header");
  EXPECT_EQ(TextOf(Child(header, ns::kAddressing, "RelatesTo")), "urn:uuid:asked");
  const auto match = Child(
      Child(Child(document.document_element(), ns::kSoap, "Body"), ns::kDiscovery, "ProbeMatches"),
      ns::kDiscovery, "ProbeMatch");
  EXPECT_EQ(
      TextOf(Child(Child(match, ns::kAddressing, "EndpointReference"), ns::kAddressing, "Address")),
      "urn:uuid:717a7200-0000-4000-8000-02515a000001");
  const auto types = Child(match, ns::kDiscovery, "Types");
  EXPECT_EQ(ResolveText(types, "dn:NetworkVideoTransmitter").space, ns::kNetwork);
  EXPECT_EQ(TextOf(Child(match, ns::kDiscovery, "XAddrs")),
            "http://10.0.0.2/onvif/device_service https://10.0.0.2/onvif/device_service");
  EXPECT_EQ(TextOf(Child(match, ns::kDiscovery, "MetadataVersion")), "3");
  EXPECT_EQ(sequence.messageNumber, 1u);
  // Hello names the same endpoint; Bye names only it.
  EXPECT_NE(discovery::HelloMessage(target, sequence).find(target.endpoint), std::string::npos);
  const std::string bye = discovery::ByeMessage(target, sequence);
  EXPECT_NE(bye.find(target.endpoint), std::string::npos);
  EXPECT_EQ(bye.find("XAddrs"), std::string::npos);
}

TEST(OnvifDiscovery, ScopesHoldTheMandatoryOnes) {
  qzr::camd::CameraSettings camera;
  camera.mac = {0x02, 0x51, 0x5A, 0, 0, 0x1F};
  const auto scopes = discovery::ScopesOf(camera);
  for (const char* expected :
       {"onvif://www.onvif.org/hardware/QZR-5500", "onvif://www.onvif.org/name/QZR",
        "onvif://www.onvif.org/MacAddress/02-51-5A-00-00-1F"}) {
    EXPECT_NE(std::find(scopes.begin(), scopes.end(), expected), scopes.end()) << expected;
  }
}

} // namespace
