// Reading SOAP answers by namespace, whatever the prefixes; faults; the pin
// file.
#include <gtest/gtest.h>

#include <filesystem>

#include "device/onvif/CertificatePins.h"
#include "device/onvif/Soap.h"
#include "device/onvif/WsSecurity.h"

namespace {

using namespace qzr::device::onvif;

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

TEST(SoapAnswerTest, TakesNothingButASoap12Envelope) {
  for (
      const char* text :
      {"", "not xml", "<Envelope/>",
       R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body/></s:Envelope>)",
       R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header/></s:Envelope>)"}) {
    EXPECT_FALSE(SoapAnswer::Parse(text)) << text;
  }
}

TEST(SoapEnvelopeTest, EscapesWhatItCarries) {
  Envelope envelope;
  Add(envelope.body(), "tt:Username", "a<b&\"c\"");
  const auto answer = SoapAnswer::Parse(envelope.Text());
  ASSERT_TRUE(answer);
  EXPECT_EQ(TextOf(answer->payload()), "a<b&\"c\"");
}

// The published worked example of a UsernameToken digest.
TEST(WsSecurityTest, PasswordDigestMatchesThePublishedExample) {
  const std::string nonce = "\x2c\xaa\x88\xe8\x6f\xc0\x8a\x42\x82\x42\xb3\x74\xce\xa6\x45\x96";
  ASSERT_EQ(Base64(nonce), "LKqI6G/AikKCQrN0zqZFlg==");
  EXPECT_EQ(PasswordDigest(nonce, "2010-09-16T07:50:45Z", "userpassword"),
            "tuOSpGlFlIXsozq4HFNeeGeFLEI=");
}

TEST(CertificatePinsTest, KeepsPinsAcrossInstancesAndRefusesBadKeys) {
  char pattern[] = "/tmp/qzr-pins-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/state/qzr-setup/onvif-pins";
  CertificatePins first(path);
  EXPECT_FALSE(first.Find("urn:uuid:a"));
  EXPECT_TRUE(first.Pin("urn:uuid:a", "aa"));
  EXPECT_TRUE(first.Pin("urn:uuid:b", "bb"));
  EXPECT_FALSE(first.Pin("with space", "cc"));
  EXPECT_FALSE(first.Pin("", "cc"));
  CertificatePins second(path);
  EXPECT_EQ(second.Find("urn:uuid:a"), "aa");
  EXPECT_EQ(second.Find("urn:uuid:b"), "bb");
  EXPECT_FALSE(second.Find("with space"));
  std::filesystem::remove_all(dir);
}

} // namespace
