// SOAP on the shared ONVIF wire: answers read by namespace whatever the
// prefixes, faults in both SOAP versions, and the faults one side writes as
// the other reads them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/onvif/wire/Soap.h"

namespace {

using namespace qzr::onvif::wire;

// A device service answer around the payload given.
std::optional<SoapAnswer> Answer(const std::string& payload) {
  return SoapAnswer::Parse(
      R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
      R"(xmlns:d="http://www.onvif.org/ver10/device/wsdl" xmlns:t="http://www.onvif.org/ver10/schema">)"
      "<e:Body>" +
      payload + "</e:Body></e:Envelope>");
}

TEST(SoapAnswerTest, ReadsFaultsWhateverThePrefixes) {
  struct Case {
    const char* text;
    std::vector<std::string> subcodes;
    std::string reason;
  };
  const Case cases[] = {
      {R"(<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope"
            xmlns:ter="http://www.onvif.org/ver10/error"><env:Body><env:Fault>
          <env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:InvalidArgVal</env:Value>
          <env:Subcode><env:Value>ter:InvalidIPv4Address</env:Value></env:Subcode></env:Subcode></env:Code>
          <env:Reason><env:Text xml:lang="en"> The address is not valid </env:Text></env:Reason>
          </env:Fault></env:Body></env:Envelope>)",
       {"InvalidArgVal", "InvalidIPv4Address"},
       "The address is not valid"},
      // The default namespace, and no subcode.
      {R"(<Envelope xmlns="http://www.w3.org/2003/05/soap-envelope"><Body><Fault>
          <Code><Value>Receiver</Value></Code><Reason><Text>Busy</Text></Reason>
          </Fault></Body></Envelope>)",
       {},
       "Busy"},
  };
  for (const Case& c : cases) {
    const auto answer = SoapAnswer::Parse(c.text);
    ASSERT_TRUE(answer) << c.text;
    ASSERT_TRUE(answer->fault()) << c.text;
    EXPECT_EQ(answer->fault()->subcodes, c.subcodes);
    EXPECT_EQ(answer->fault()->reason, c.reason);
  }
}

TEST(SoapAnswerTest, ReadsElementsByNamespaceNotByPrefix) {
  const auto answer = SoapAnswer::Parse(
      R"(<a:Envelope xmlns:a="http://www.w3.org/2003/05/soap-envelope"><a:Body>
         <x:GetUsersResponse xmlns:x="http://www.onvif.org/ver10/device/wsdl">
           <x:User><y:Username xmlns:y="http://www.onvif.org/ver10/schema">one</y:Username></x:User>
           <tds:User xmlns:tds="urn:not-onvif"><Username>spoof</Username></tds:User>
           <x:User><Username xmlns="http://www.onvif.org/ver10/schema">two</Username></x:User>
         </x:GetUsersResponse></a:Body></a:Envelope>)");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->fault());
  const auto users = Children(answer->payload(), ns::kDevice, "User");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(TextOf(Child(users[0], ns::kSchema, "Username")), "one");
  EXPECT_EQ(TextOf(Child(users[1], ns::kSchema, "Username")), "two");
}

TEST(SoapAnswerTest, TakesNothingButASoapEnvelopeWithABody) {
  for (
      const char* text :
      {"", "not xml", "<Envelope/>",
       R"(<s:Envelope xmlns:s="http://example.org/soap"><s:Body/></s:Envelope>)",
       R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Header/></s:Envelope>)",
       R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header/></s:Envelope>)"}) {
    EXPECT_FALSE(SoapAnswer::Parse(text)) << text;
  }
}

// Cameras that speak SOAP 1.1 only: their answers, and their faults, whose
// one code is the subcode when it is ONVIF's own.
TEST(SoapAnswerTest, ReadsSoap11AnswersAndFaults) {
  constexpr std::string_view kOpen =
      R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
      R"(xmlns:ter="http://www.onvif.org/ver10/error"><s:Body>)";
  const auto answer = SoapAnswer::Parse(
      std::string(kOpen).append("<x:Done xmlns:x=\"urn:x\"/>").append("</s:Body></s:Envelope>"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(LocalName(answer->payload().name()), "Done");
  EXPECT_FALSE(answer->fault());

  for (const auto& [code, subcode] :
       {std::pair{"ter:NotAuthorized", "NotAuthorized"}, {"s:Client", ""}}) {
    const auto fault =
        SoapAnswer::Parse(std::string(kOpen)
                              .append("<s:Fault><faultcode>")
                              .append(code)
                              .append("</faultcode><faultstring>Denied</faultstring>")
                              .append("</s:Fault></s:Body></s:Envelope>"));
    ASSERT_TRUE(fault && fault->fault()) << code;
    EXPECT_EQ(fault->fault()->reason, "Denied");
    EXPECT_EQ(fault->fault()->Has("NotAuthorized"), *subcode != '\0') << code;
  }
}

// A search below one element never reaches its siblings, however deep the
// tree.
TEST(SoapAnswerTest, DescendantStaysBelowItsElement) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) {
    deep += "<t:n>";
  }
  deep += "<t:Found>deep</t:Found>";
  for (int i = 0; i < 100000; ++i) {
    deep += "</t:n>";
  }
  const auto answer = Answer("<d:A>" + deep + "</d:A><d:B><t:Other>x</t:Other></d:B>");
  ASSERT_TRUE(answer);
  EXPECT_EQ(TextOf(Descendant(answer->payload(), ns::kSchema, "Found")), "deep");
  EXPECT_FALSE(Descendant(answer->payload(), ns::kSchema, "Other"));
}

// Namespaces are followed down and back up a deep tree: a prefix declared
// again below means something else there, and means its first meaning again
// past the end of that element; elements of the same local name in another
// namespace, nested deep, are passed over.
TEST(SoapAnswerTest, DescendantResolvesPrefixesDownAndBackUpADeepTree) {
  constexpr int kDepth = 30000;
  std::string deep = R"(<d:A xmlns:t="urn:other">)";
  for (int i = 0; i < kDepth; ++i) {
    deep += "<t:Found>";
  }
  deep += R"(<t:Found xmlns:t="http://www.onvif.org/ver10/schema">inner</t:Found>)";
  for (int i = 0; i < kDepth; ++i) {
    deep += "</t:Found>";
  }
  deep += "</d:A><t:Other>outer</t:Other><x:Other xmlns:x=\"urn:other\">no</x:Other>";
  const auto answer = Answer(deep);
  ASSERT_TRUE(answer);
  const pugi::xml_node body = answer->payload().parent();
  EXPECT_EQ(TextOf(Descendant(body, ns::kSchema, "Found")), "inner");
  EXPECT_EQ(TextOf(Descendant(body, ns::kSchema, "Other")), "outer");
  EXPECT_EQ(Children(body, ns::kSchema, "Other").size(), 1U);
  EXPECT_EQ(TextOf(Child(body, "urn:other", "Other")), "no");
}

// A fault as the camera writes it, in SOAP 1.2 and rewritten as SOAP 1.1,
// read by the agent: the 1.1 form keeps only the most precise code.
TEST(SoapAnswerTest, ReadsTheFaultsTheCameraWrites) {
  struct Case {
    const char* code;
    std::vector<std::string> subcodes;
    bool soap11;
    const char* readCode;
    std::vector<std::string> readSubcodes;
  };
  const Case cases[] = {
      {"env:Sender",
       {"ter:InvalidArgVal", "ter:NoProfile"},
       false,
       "Sender",
       {"InvalidArgVal", "NoProfile"}},
      {"env:Receiver", {}, false, "Receiver", {}},
      {"env:Sender", {"ter:NotAuthorized"}, true, "NotAuthorized", {"NotAuthorized"}},
      {"env:Sender", {}, true, "Client", {}},
      {"env:Receiver", {}, true, "Server", {}},
  };
  for (const Case& c : cases) {
    Envelope envelope("env", ns::kSoap, {{"ter", ns::kError}}, false, Declaration::WithEncoding);
    AddFault(envelope.body(), c.code, c.subcodes, "Not <now> & not here");
    std::string text = envelope.Text();
    if (c.soap11) {
      ASSERT_EQ(RewriteAsSoap11(text), Rewritten::Fault) << text;
    }
    const auto answer = SoapAnswer::Parse(text);
    ASSERT_TRUE(answer && answer->fault()) << text;
    EXPECT_EQ(answer->fault()->code, c.readCode) << text;
    EXPECT_EQ(answer->fault()->subcodes, c.readSubcodes) << text;
    EXPECT_EQ(answer->fault()->reason, "Not <now> & not here") << text;
  }
  std::string notXml = "not xml";
  EXPECT_EQ(RewriteAsSoap11(notXml), Rewritten::NotXml);
  EXPECT_EQ(notXml, "not xml");
}

// The envelope as both sides write it: prefixes declared once on the root,
// in the order given, the declaration each side sends.
TEST(SoapEnvelopeTest, WritesTheShapeAsked) {
  Envelope request("s", ns::kSoap11, {{"tds", ns::kDevice}}, true, Declaration::VersionOnly);
  Add(request.body(), "tds:GetUsers");
  EXPECT_EQ(
      request.Text(),
      R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
      R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><s:Header/><s:Body>)"
      R"(<tds:GetUsers/></s:Body></s:Envelope>)");
  Envelope answer("env", ns::kSoap, {}, false, Declaration::WithEncoding);
  EXPECT_EQ(answer.Text(), R"(<?xml version="1.0" encoding="UTF-8"?>)"
                           R"(<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope">)"
                           R"(<env:Body/></env:Envelope>)");
}

} // namespace
