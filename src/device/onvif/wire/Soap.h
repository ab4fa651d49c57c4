#pragma once

#include <pugixml.hpp>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/onvif/wire/Xml.h"

// SOAP 1.2 and 1.1 envelopes and faults: written by both sides, requests
// read strictly by the camera, answers read leniently by the agent.
namespace qzr::onvif::wire {

// A prefix declared on an envelope: xmlns:name="space".
struct Prefix {
  const char* name;
  std::string_view space;
};

// An envelope under construction: prefix:Envelope with prefix standing for
// soapSpace and every other prefix declared on it, then a Header when asked
// for, then the Body.
class Envelope {
public:
  Envelope(std::string_view prefix, std::string_view soapSpace,
           std::initializer_list<Prefix> prefixes, bool withHeader, Declaration declaration);
  Envelope(const Envelope&) = delete;
  Envelope& operator=(const Envelope&) = delete;

  pugi::xml_node root() const { return document_.document_element(); }
  pugi::xml_node header() const { return header_; }
  pugi::xml_node body() const { return body_; }
  std::string Text() const { return Serialise(document_, declaration_); }

private:
  pugi::xml_document document_;
  pugi::xml_node header_;
  pugi::xml_node body_;
  Declaration declaration_;
};

// Adds a SOAP 1.2 fault to body, its elements in body's prefix: the code
// ("env:Sender"), each subcode nested in the one before, the reason in
// English.
void AddFault(pugi::xml_node body, std::string_view code, const std::vector<std::string>& subcodes,
              std::string_view reason);

// Rewrites a SOAP 1.2 message written with the env: prefix as SOAP 1.1: the
// envelope's namespace, and a fault as faultcode (its most precise code,
// env:Sender and env:Receiver as env:Client and env:Server) and faultstring.
enum class Rewritten { NotXml, Answer, Fault };
Rewritten RewriteAsSoap11(std::string& text);

// A request envelope, read: its header and the body's first element.
struct SoapRequest {
  pugi::xml_document document;
  pugi::xml_node header;
  pugi::xml_node operation;
};

// Why an envelope cannot be read, as the fault to answer with.
struct SoapProblem {
  std::string code; // env:Sender, env:VersionMismatch, env:MustUnderstand
  std::vector<std::string> subcodes;
  std::string reason;
};

// Reads bytes strictly as a request in soapSpace's SOAP; the problem when
// they are not one. Header blocks marked mustUnderstand are understood when
// they are WS-Security or WS-Addressing blocks.
std::optional<SoapProblem> ReadEnvelope(std::string_view bytes, SoapRequest& out,
                                        std::string_view soapSpace = ns::kSoap);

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

} // namespace qzr::onvif::wire
