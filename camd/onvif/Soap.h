#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "Http.h"
#include "Xml.h"

// SOAP 1.2 envelopes the device service reads and writes.
namespace qzr::camd::onvif {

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

// Reads bytes as a SOAP 1.2 request; the problem when they are not one.
// Header blocks marked mustUnderstand are understood when they are
// WS-Security or WS-Addressing blocks.
std::optional<SoapProblem> ReadEnvelope(std::string_view bytes, SoapRequest& out,
                                        std::string_view soapSpace = ns::kSoap);

// Rewrites a SOAP 1.2 answer as SOAP 1.1 (a camera that speaks only that):
// the envelope's namespace, a fault as faultcode (its most precise code) and
// faultstring, status 500 for a fault as SOAP 1.1 over HTTP has it.
void ToSoap11(http::Response& response);
// The SOAP 1.1 VersionMismatch fault, for a SOAP 1.2 request.
http::Response Soap11VersionMismatch();

// A response envelope with the prefixes the answers use (env, tds, trt, tt,
// ter) declared once on it.
class Envelope {
public:
  Envelope();
  pugi::xml_node body() { return body_; }
  std::string Text() const { return Serialise(document_); }

private:
  pugi::xml_document document_;
  pugi::xml_node body_;
};

// Adds an element named qname ("tt:Address") under parent, with text when
// given.
pugi::xml_node Add(pugi::xml_node parent, const char* qname, std::string_view text = {});

// A fault envelope as an HTTP answer: 400 for env:Sender and the other
// client faults, 500 for env:Receiver.
http::Response Fault(std::string_view code, const std::vector<std::string>& subcodes,
                     std::string_view reason);
http::Response Fault(const SoapProblem& problem);

} // namespace qzr::camd::onvif
