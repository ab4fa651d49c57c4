#include "Discovery.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include "Soap.h"
#include "device/protocol/MacNotation.h"

namespace qzr::camd::onvif::discovery {
namespace {

constexpr std::string_view kProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
constexpr std::string_view kMatchesAction =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
constexpr std::string_view kHelloAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello";
constexpr std::string_view kByeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye";
constexpr std::string_view kAnonymous =
    "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
constexpr std::string_view kMulticastTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
constexpr std::string_view kRfc3986 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
constexpr std::string_view kStrcmp = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";
constexpr std::string_view kTypes = "dn:NetworkVideoTransmitter tds:Device";

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) {
      break;
    }
    const size_t end = text.find_first_of(" \t\r\n", start);
    words.push_back(text.substr(start, end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

bool TypeIsOurs(const QName& type) {
  return (type.space == ns::kNetwork && type.local == "NetworkVideoTransmitter") ||
         (type.space == ns::kDevice && type.local == "Device");
}

// RFC 3986 matching as WS-Discovery reduces it: the probe's scope equals
// ours or is a whole-segment prefix of it.
bool ScopeMatches(std::string_view wanted, std::string_view ours, bool exact) {
  if (exact) {
    return wanted == ours;
  }
  while (wanted.size() > 1 && wanted.back() == '/') {
    wanted.remove_suffix(1);
  }
  return ours == wanted || (ours.starts_with(wanted) && ours[wanted.size()] == '/');
}

// An envelope with the discovery prefixes and a header for action.
pugi::xml_node Message(pugi::xml_document& document, std::string_view action, std::string_view to,
                       Sequence& sequence, pugi::xml_node& body) {
  pugi::xml_node envelope = document.append_child("s:Envelope");
  envelope.append_attribute("xmlns:s") = ns::kSoap.data();
  envelope.append_attribute("xmlns:a") = ns::kAddressing.data();
  envelope.append_attribute("xmlns:d") = ns::kDiscovery.data();
  envelope.append_attribute("xmlns:dn") = ns::kNetwork.data();
  envelope.append_attribute("xmlns:tds") = ns::kDevice.data();
  pugi::xml_node header = Add(envelope, "s:Header");
  Add(header, "a:MessageID", NewMessageId());
  Add(header, "a:To", to);
  Add(header, "a:Action", action);
  pugi::xml_node appSequence = Add(header, "d:AppSequence");
  appSequence.append_attribute("InstanceId") = std::to_string(sequence.instanceId).c_str();
  appSequence.append_attribute("MessageNumber") = std::to_string(++sequence.messageNumber).c_str();
  body = Add(envelope, "s:Body");
  return header;
}

void AddTarget(pugi::xml_node parent, const Target& target, bool full) {
  Add(Add(parent, "a:EndpointReference"), "a:Address", target.endpoint);
  if (!full) {
    return;
  }
  Add(parent, "d:Types", kTypes);
  std::string scopes;
  for (const std::string& scope : target.scopes) {
    scopes += (scopes.empty() ? "" : " ") + scope;
  }
  Add(parent, "d:Scopes", scopes);
  std::string xaddrs;
  for (const std::string& xaddr : target.xaddrs) {
    xaddrs += (xaddrs.empty() ? "" : " ") + xaddr;
  }
  Add(parent, "d:XAddrs", xaddrs);
  Add(parent, "d:MetadataVersion", std::to_string(target.metadataVersion));
}

} // namespace

std::optional<Probe> ReadProbe(std::string_view bytes) {
  pugi::xml_document document;
  if (!wire::ParseDocument(document, bytes)) {
    return std::nullopt;
  }
  const pugi::xml_node envelope = document.document_element();
  const pugi::xml_node header = Child(envelope, ns::kSoap, "Header");
  const pugi::xml_node probe = Child(Child(envelope, ns::kSoap, "Body"), ns::kDiscovery, "Probe");
  const std::string action = TextOf(Child(header, ns::kAddressing, "Action"));
  Probe out;
  out.messageId = TextOf(Child(header, ns::kAddressing, "MessageID"));
  if (!wire::Is(envelope, ns::kSoap, "Envelope") || !probe || action != kProbeAction ||
      out.messageId.empty() || out.messageId.size() > 256) {
    return std::nullopt;
  }
  const pugi::xml_node types = Child(probe, ns::kDiscovery, "Types");
  out.typesMatch = true;
  size_t count = 0;
  for (const std::string_view word : Words(types.child_value())) {
    out.typesMatch = out.typesMatch && TypeIsOurs(ResolveText(types, word));
    const QName type = ResolveText(envelope, word); // declared on the envelope itself
    out.strictShape =
        ++count == 1 && type.space == ns::kNetwork && type.local == "NetworkVideoTransmitter";
  }
  const pugi::xml_node scopes = Child(probe, ns::kDiscovery, "Scopes");
  for (const std::string_view scope : Words(scopes.child_value())) {
    out.scopes.emplace_back(scope);
  }
  const std::string_view matchBy = scopes.attribute("MatchBy").value();
  out.matchBy = matchBy.empty() || matchBy == kRfc3986 ? Probe::MatchBy::Rfc3986
                : matchBy == kStrcmp                   ? Probe::MatchBy::Strcmp
                                                       : Probe::MatchBy::Unknown;
  return out;
}

bool Wants(const Probe& probe, const std::vector<std::string>& scopes) {
  if (!probe.typesMatch || probe.matchBy == Probe::MatchBy::Unknown) {
    return false;
  }
  for (const std::string& wanted : probe.scopes) {
    const bool found = std::any_of(scopes.begin(), scopes.end(), [&](const std::string& ours) {
      return ScopeMatches(wanted, ours, probe.matchBy == Probe::MatchBy::Strcmp);
    });
    if (!found) {
      return false;
    }
  }
  return true;
}

std::string EndpointOf(const protocol::Mac& mac) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:717a7200-0000-4000-8000-%02x%02x%02x%02x%02x%02x",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

std::vector<std::string> ScopesOf(const CameraSettings& settings,
                                  const std::optional<protocol::Mac>& shownMac) {
  std::string mac = protocol::ColonNotation(shownMac.value_or(settings.mac));
  for (char& c : mac) {
    c = c == ':' ? '-' : c;
  }
  const std::string model = settings.IsWireless() ? "QZR-5500W" : "QZR-5500";
  return {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
          "onvif://www.onvif.org/hardware/" + model, "onvif://www.onvif.org/name/QZR",
          "onvif://www.onvif.org/MacAddress/" + mac};
}

std::string ProbeMatches(const Target& target, std::string_view relatesTo, Sequence& sequence,
                         bool irregular) {
  pugi::xml_document document;
  pugi::xml_node body;
  pugi::xml_node header = Message(document, kMatchesAction, kAnonymous, sequence, body);
  if (irregular) {
    document.document_element().attribute("xmlns:s") = ns::kSoap11.data();
  } else {
    Add(header, "a:RelatesTo", relatesTo);
  }
  AddTarget(Add(Add(body, "d:ProbeMatches"), "d:ProbeMatch"), target, true);
  return wire::Serialise(document);
}

std::string Hello(const Target& target, Sequence& sequence) {
  pugi::xml_document document;
  pugi::xml_node body;
  Message(document, kHelloAction, kMulticastTo, sequence, body);
  AddTarget(Add(body, "d:Hello"), target, true);
  return wire::Serialise(document);
}

std::string Bye(const Target& target, Sequence& sequence) {
  pugi::xml_document document;
  pugi::xml_node body;
  Message(document, kByeAction, kMulticastTo, sequence, body);
  AddTarget(Add(body, "d:Bye"), target, false);
  return wire::Serialise(document);
}

std::string NewMessageId() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[64];
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                bytes[15]);
  return text;
}

} // namespace qzr::camd::onvif::discovery
