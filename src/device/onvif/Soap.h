#pragma once

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The client's SOAP 1.2: envelopes built with the prefixes declared once on
// the root, and answers read by namespace URI and local name (pugixml itself
// compares names as written, prefixes included).
namespace qzr::device::onvif {

namespace ns {
inline constexpr std::string_view kSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view kSchema = "http://www.onvif.org/ver10/schema";
inline constexpr std::string_view kError = "http://www.onvif.org/ver10/error";
inline constexpr std::string_view kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view kSecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
} // namespace ns

// A request: s: (the envelope), tds: (device service), tt: (schema), wsse:
// and wsu: (WS-Security) are declared on the root.
class Envelope {
public:
  // soap11: a SOAP 1.1 envelope, for cameras that speak nothing else.
  explicit Envelope(bool soap11 = false);
  pugi::xml_node header() const { return header_; }
  pugi::xml_node body() const { return body_; }
  std::string Text() const;

private:
  pugi::xml_document document_;
  pugi::xml_node header_;
  pugi::xml_node body_;
};

// Appends an element (with its text, escaped on output) and returns it.
pugi::xml_node Add(pugi::xml_node parent, const char* name, std::string_view text = {});

// The namespace URI of an element, and of a QName's prefix as declared where
// node is.
std::string NamespaceOf(pugi::xml_node node);
std::string ResolvePrefix(pugi::xml_node node, std::string_view prefix);
std::string_view LocalName(std::string_view name);

// The first child (or descendant) with that namespace and local name.
pugi::xml_node Child(pugi::xml_node parent, std::string_view space, std::string_view local);
pugi::xml_node Descendant(pugi::xml_node parent, std::string_view space, std::string_view local);
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view space,
                                     std::string_view local);
// An element's text, surrounding white space dropped.
std::string TextOf(pugi::xml_node node);

struct SoapFault {
  std::string code;                  // local name: Sender, Receiver...
  std::vector<std::string> subcodes; // local names, outermost first: InvalidArgVal...
  std::string reason;
  bool Has(std::string_view subcode) const;
};

// An answer: the body's first element, or the fault it carries.
class SoapAnswer {
public:
  // Nothing when the text is no SOAP 1.2 or 1.1 envelope with a body. A
  // SOAP 1.1 fault's faultcode is its code and, when it is no standard
  // one (ter:NotAuthorized), its subcode as well.
  static std::optional<SoapAnswer> Parse(std::string_view text);

  SoapAnswer(SoapAnswer&&) = default;
  SoapAnswer& operator=(SoapAnswer&&) = default;

  pugi::xml_node payload() const { return payload_; }
  const std::optional<SoapFault>& fault() const { return fault_; }

private:
  SoapAnswer() : document_(std::make_unique<pugi::xml_document>()) {}

  std::unique_ptr<pugi::xml_document> document_;
  pugi::xml_node payload_;
  std::optional<SoapFault> fault_;
};

} // namespace qzr::device::onvif
