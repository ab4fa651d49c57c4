#pragma once

#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Namespace-aware reading of pugixml trees (pugixml itself compares names as
// written, prefixes included), the namespaces ONVIF speaks, and documents
// read from and written to bytes.
namespace qzr::onvif::wire {

namespace ns {
inline constexpr std::string_view kSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view kMedia = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr std::string_view kDeviceIo = "http://www.onvif.org/ver10/deviceIO/wsdl";
inline constexpr std::string_view kSchema = "http://www.onvif.org/ver10/schema";
inline constexpr std::string_view kNetwork = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr std::string_view kError = "http://www.onvif.org/ver10/error";
inline constexpr std::string_view kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view kSecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
} // namespace ns

// An element's or a QName's namespace URI and local name.
struct QName {
  std::string space;
  std::string local;
  bool operator==(const QName&) const = default;
};

// The name after the prefix ("tds:GetUsers" -> "GetUsers").
std::string_view LocalName(std::string_view name);

// The namespace a prefix stands for where node is ("" for no prefix: the
// default namespace); empty when it is not declared.
std::string NamespaceOf(pugi::xml_node node, std::string_view prefix);

// The element's own name, resolved.
QName NameOf(pugi::xml_node element);

// A QName written in text (such as "dn:NetworkVideoTransmitter"), resolved
// where node is.
QName ResolveText(pugi::xml_node node, std::string_view text);

bool Is(pugi::xml_node element, std::string_view space, std::string_view local);

// The first child element with this local name in the namespace, or in one
// of the namespaces.
pugi::xml_node Child(pugi::xml_node parent, std::string_view space, std::string_view local);
pugi::xml_node Child(pugi::xml_node parent, std::initializer_list<std::string_view> spaces,
                     std::string_view local);
// Every such child element.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view space,
                                     std::string_view local);
std::vector<pugi::xml_node> Children(pugi::xml_node parent,
                                     std::initializer_list<std::string_view> spaces,
                                     std::string_view local);
// The first descendant, in document order, with that namespace and local name.
pugi::xml_node Descendant(pugi::xml_node parent, std::string_view space, std::string_view local);
// The first child element, whatever its name.
pugi::xml_node FirstElement(pugi::xml_node parent);

// The element's text with surrounding white space removed.
std::string TextOf(pugi::xml_node element);

// Overwrites the element's text where the parsed document keeps it (a
// secret's bytes must not outlive the request).
void WipeText(pugi::xml_node element);

// Appends an element named qname ("tt:Address") under parent, with its text
// (escaped on output) when given.
pugi::xml_node Add(pugi::xml_node parent, const char* qname, std::string_view text = {});

// Parses a whole document from bytes; a document type declaration makes it
// no SOAP message (and pugixml expands no entity but the predefined ones).
bool ParseDocument(pugi::xml_document& document, std::string_view bytes);

// The XML declaration a document is written with: the camera's answers name
// the encoding, the agent's requests do not.
enum class Declaration { WithEncoding, VersionOnly };

// The document as compact text.
std::string Serialise(const pugi::xml_document& document,
                      Declaration declaration = Declaration::WithEncoding);

} // namespace qzr::onvif::wire
