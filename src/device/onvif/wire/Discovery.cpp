/*
 * Builds and reads the WS-Discovery messages on both sides of an ONVIF search. Message assembles
 * the SOAP 1.2 envelope with its prefixes and the MessageID, To and Action headers, and
 * CameraMessage adds the AppSequence that device messages carry. The client side uses
 * NewMessageId, ProbeMessage and ReadProbeMatches. A device side uses ReadProbe and Wants to judge
 * a probe, then ProbeMatchesMessage, HelloMessage or ByeMessage to answer or announce; each of
 * these advances the caller's Sequence. The readers bound every list and item, and a datagram past
 * those limits is rejected whole.
 */
#include "device/onvif/wire/Discovery.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include "device/onvif/wire/Soap.h"

namespace qzr::onvif::wire::discovery {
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
constexpr std::string_view kSpaces = " \t\r\n";

// A discovery message: the SOAP 1.2 envelope with the discovery prefixes
// declared on it, and the addressing header for action.
class Message : public Envelope {
public:
  // The caller chooses the declaration: probes use VersionOnly, and camera messages use
  // WithEncoding.
  Message(Declaration declaration, std::string_view messageId, std::string_view to,
          std::string_view action)
      : Envelope("s", ns::kSoap,
                 {{"a", ns::kAddressing},
                  {"d", ns::kDiscovery},
                  {"dn", ns::kNetwork},
                  {"tds", ns::kDevice}},
                 true, declaration) {
    Add(header(), "a:MessageID", messageId);
    Add(header(), "a:To", to);
    Add(header(), "a:Action", action);
  }
};

// A camera's message: numbered in its sequence.
class CameraMessage : public Message {
public:
  CameraMessage(std::string_view to, std::string_view action, Sequence& sequence)
      : Message(Declaration::WithEncoding, NewMessageId(), to, action) {
    pugi::xml_node appSequence = Add(header(), "d:AppSequence");
    appSequence.append_attribute("InstanceId") = std::to_string(sequence.instanceId).c_str();
    // The number is advanced before it is written, so a sequence at 4 sends 5 and then holds 5.
    appSequence.append_attribute("MessageNumber") =
        std::to_string(++sequence.messageNumber).c_str();
  }
};

// Splits on spaces, tabs, CR and LF and drops empty words: "  a\tb  " gives "a" and "b".
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(kSpaces, at);
    if (start == std::string_view::npos) {
      break;
    }
    const size_t end = text.find_first_of(kSpaces, start);
    words.push_back(text.substr(start, end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

bool TypeIsOnvif(const QName& type) {
  // Types compare by namespace URI and local name, so any prefix bound to the right namespace
  // matches.
  return (type.space == ns::kNetwork && type.local == "NetworkVideoTransmitter") ||
         (type.space == ns::kDevice && type.local == "Device");
}

// RFC 3986 matching as WS-Discovery reduces it: the probe's scope equals
// ours or is a whole-segment prefix of it.
bool ScopeMatches(std::string_view wanted, std::string_view ours, bool exact) {
  if (exact) {
    return wanted == ours;
  }
  // Trailing slashes are dropped while more than one character remains, so ".../type/" and
  // ".../type" match alike.
  while (wanted.size() > 1 && wanted.back() == '/') {
    wanted.remove_suffix(1);
  }
  // ours is longer than wanted whenever the index is read, so ".../type" matches ".../type/video"
  // but not ".../typex".
  return ours == wanted || (ours.starts_with(wanted) && ours[wanted.size()] == '/');
}

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) {
      joined += ' ';
    }
    joined += item;
  }
  return joined;
}

void AddTarget(pugi::xml_node parent, const Target& target, bool full) {
  // Every target carries its endpoint address; only Bye passes full as false and leaves out types,
  // scopes, addresses and metadata version.
  Add(Add(parent, "a:EndpointReference"), "a:Address", target.endpoint);
  if (!full) {
    return;
  }
  // Both ONVIF types are always listed, whatever the probe asked for.
  Add(parent, "d:Types", kTypes);
  Add(parent, "d:Scopes", Joined(target.scopes));
  Add(parent, "d:XAddrs", Joined(target.xaddrs));
  Add(parent, "d:MetadataVersion", std::to_string(target.metadataVersion));
}

// The white-space separated items of a list, or nothing beyond the bounds.
std::optional<std::vector<std::string>> Items(pugi::xml_node element) {
  std::vector<std::string> items;
  // A missing element reads as empty text, so its list is empty rather than rejected.
  std::string_view text = element.child_value();
  while (true) {
    const size_t start = text.find_first_not_of(kSpaces);
    if (start == std::string_view::npos) {
      return items;
    }
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(kSpaces), text.size());
    // The bounds are checked before each item is added, so exactly kMaxListItems items pass and
    // one more rejects the list.
    if (items.size() == kMaxListItems || end > kMaxItemSize) {
      return std::nullopt;
    }
    items.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

std::optional<ProbeMatch> ReadMatch(pugi::xml_node match) {
  ProbeMatch read;
  read.endpointReference =
      TextOf(Child(Child(match, ns::kAddressing, "EndpointReference"), ns::kAddressing, "Address"));
  auto scopes = Items(Child(match, ns::kDiscovery, "Scopes"));
  auto xaddrs = Items(Child(match, ns::kDiscovery, "XAddrs"));
  // An empty or overlong endpoint reference, or a list over its bounds, rejects this match and,
  // through ReadProbeMatches, the whole answer.
  if (read.endpointReference.empty() || read.endpointReference.size() > kMaxItemSize || !scopes ||
      !xaddrs) {
    return std::nullopt;
  }
  read.scopes = std::move(*scopes);
  read.xaddrs = std::move(*xaddrs);
  return read;
}

} // namespace

std::string NewMessageId() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  // The random bytes become a version-4 UUID: byte 6 gets the version nibble and byte 8 the
  // variant bits.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // The formatted id is 45 characters, well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                bytes[15]);
  return text;
}

std::string ProbeMessage(std::string_view messageId, ProbeShape shape) {
  Message message(Declaration::VersionOnly, messageId, kMulticastTo, kProbeAction);
  // Some cameras answer a probe for the transmitter type alone.
  Add(Add(message.body(), "d:Probe"), "d:Types",
      shape == ProbeShape::Transmitter ? "dn:NetworkVideoTransmitter" : "tds:Device");
  return message.Text();
}

std::optional<Probe> ReadProbe(std::string_view bytes) {
  pugi::xml_document document;
  if (!ParseDocument(document, bytes)) {
    return std::nullopt;
  }
  const pugi::xml_node envelope = document.document_element();
  const pugi::xml_node header = Child(envelope, ns::kSoap, "Header");
  const pugi::xml_node probe = Child(Child(envelope, ns::kSoap, "Body"), ns::kDiscovery, "Probe");
  const std::string action = TextOf(Child(header, ns::kAddressing, "Action"));
  Probe out;
  out.messageId = TextOf(Child(header, ns::kAddressing, "MessageID"));
  // The Envelope, a Probe in the body, the Probe action and a MessageID of 1 to 256 characters are
  // all required.
  if (!Is(envelope, ns::kSoap, "Envelope") || !probe || action != kProbeAction ||
      out.messageId.empty() || out.messageId.size() > 256) {
    return std::nullopt;
  }
  const pugi::xml_node types = Child(probe, ns::kDiscovery, "Types");
  // With no Types words, typesMatch stays true, so an empty probe matches any device.
  out.typesMatch = true;
  size_t count = 0;
  for (const std::string_view word : Words(types.child_value())) {
    // Prefixes are resolved where Types sits, and one non-ONVIF type makes typesMatch false for
    // good.
    out.typesMatch = out.typesMatch && TypeIsOnvif(ResolveText(types, word));
    const QName type = ResolveText(envelope, word); // declared on the envelope itself
    // strictShape is rewritten for each word and ends true only for a single word that names
    // NetworkVideoTransmitter when resolved on the envelope; with no words, it keeps its default.
    out.strictShape =
        ++count == 1 && type.space == ns::kNetwork && type.local == "NetworkVideoTransmitter";
  }
  const pugi::xml_node scopes = Child(probe, ns::kDiscovery, "Scopes");
  for (const std::string_view scope : Words(scopes.child_value())) {
    out.scopes.emplace_back(scope);
  }
  const std::string_view matchBy = scopes.attribute("MatchBy").value();
  // A missing MatchBy or the RFC 3986 URI means Rfc3986, the strcmp0 URI means Strcmp, and
  // anything else means Unknown.
  out.matchBy = matchBy.empty() || matchBy == kRfc3986 ? Probe::MatchBy::Rfc3986
                : matchBy == kStrcmp                   ? Probe::MatchBy::Strcmp
                                                       : Probe::MatchBy::Unknown;
  return out;
}

bool Wants(const Probe& probe, const std::vector<std::string>& scopes) {
  if (!probe.typesMatch || probe.matchBy == Probe::MatchBy::Unknown) {
    return false;
  }
  // Every wanted scope must match at least one of ours; a probe with no scopes needs only the
  // types to match.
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

std::string ProbeMatchesMessage(const Target& target, std::string_view relatesTo,
                                Sequence& sequence, bool irregular) {
  CameraMessage message(kAnonymous, kMatchesAction, sequence);
  if (irregular) {
    // The irregular answer rebinds s to SOAP 1.1 and omits RelatesTo, a shape that
    // ReadProbeMatches and ProbeMatchSet still accept.
    message.root().attribute("xmlns:s") = std::string(ns::kSoap11).c_str();
  } else {
    Add(message.header(), "a:RelatesTo", relatesTo);
  }
  AddTarget(Add(Add(message.body(), "d:ProbeMatches"), "d:ProbeMatch"), target, true);
  return message.Text();
}

std::string HelloMessage(const Target& target, Sequence& sequence) {
  CameraMessage message(kMulticastTo, kHelloAction, sequence);
  AddTarget(Add(message.body(), "d:Hello"), target, true);
  return message.Text();
}

std::string ByeMessage(const Target& target, Sequence& sequence) {
  CameraMessage message(kMulticastTo, kByeAction, sequence);
  // Bye carries only the endpoint reference.
  AddTarget(Add(message.body(), "d:Bye"), target, false);
  return message.Text();
}

std::optional<ProbeMatches> ReadProbeMatches(std::string_view bytes) {
  pugi::xml_document document;
  // The size limit is checked before any parsing.
  if (bytes.size() > kMaxProbeMatchesSize || !ParseDocument(document, bytes)) {
    return std::nullopt;
  }
  const pugi::xml_node envelope = document.document_element();
  // Some cameras answer in SOAP 1.1.
  const std::string_view soap = Is(envelope, ns::kSoap11, "Envelope") ? ns::kSoap11 : ns::kSoap;
  if (!Is(envelope, soap, "Envelope")) {
    return std::nullopt;
  }
  const pugi::xml_node header = Child(envelope, soap, "Header");
  const pugi::xml_node body = Child(Child(envelope, soap, "Body"), ns::kDiscovery, "ProbeMatches");
  ProbeMatches read;
  read.relatesTo = TextOf(Child(header, ns::kAddressing, "RelatesTo"));
  if (TextOf(Child(header, ns::kAddressing, "Action")) != kMatchesAction || !body ||
      read.relatesTo.size() > kMaxItemSize) {
    return std::nullopt;
  }
  for (pugi::xml_node match : body.children()) {
    // Any other element inside ProbeMatches is skipped.
    if (!Is(match, ns::kDiscovery, "ProbeMatch")) {
      continue;
    }
    auto item = ReadMatch(match);
    // One bad match, or a match beyond kMaxMatchesPerAnswer, rejects the whole answer; the count
    // is checked before each push, so exactly the limit passes.
    if (!item || read.matches.size() == kMaxMatchesPerAnswer) {
      return std::nullopt;
    }
    read.matches.push_back(std::move(*item));
  }
  return read;
}

} // namespace qzr::onvif::wire::discovery
