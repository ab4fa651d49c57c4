#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "Http.h"
#include "device/onvif/wire/Soap.h"

// The device service's SOAP 1.2 (and 1.1, for a camera that speaks only
// that) over HTTP, on the shared ONVIF wire.
namespace qzr::camd::onvif {

namespace wire = qzr::onvif::wire;
namespace ns = wire::ns;
using wire::Add;
using wire::Child;
using wire::Children;
using wire::NameOf;
using wire::QName;
using wire::ReadEnvelope;
using wire::ResolveText;
using wire::SoapProblem;
using wire::SoapRequest;
using wire::TextOf;
using wire::WipeText;

// Rewrites a SOAP 1.2 answer as SOAP 1.1 (a camera that speaks only that):
// the envelope's namespace, a fault as faultcode (its most precise code) and
// faultstring, status 500 for a fault as SOAP 1.1 over HTTP has it.
void ToSoap11(http::Response& response);
// The SOAP 1.1 VersionMismatch fault, for a SOAP 1.2 request.
http::Response Soap11VersionMismatch();

// A response envelope with the prefixes the answers use (env, tds, trt, tt,
// ter) declared once on it.
class Envelope : public wire::Envelope {
public:
  Envelope();
};

// A fault envelope as an HTTP answer: 400 for env:Sender and the other
// client faults, 500 for env:Receiver.
http::Response Fault(std::string_view code, const std::vector<std::string>& subcodes,
                     std::string_view reason);
http::Response Fault(const SoapProblem& problem);

} // namespace qzr::camd::onvif
