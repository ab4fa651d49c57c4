#pragma once

#include <pugixml.hpp>

#include <string>

#include "device/onvif/wire/Soap.h"

// The client's SOAP on the shared ONVIF wire: requests built with the
// prefixes declared once on the root, answers read by namespace URI and
// local name.
namespace qzr::device::onvif {

namespace wire = qzr::onvif::wire;
namespace ns = wire::ns;
using wire::Add;
using wire::Child;
using wire::Children;
using wire::Descendant;
using wire::LocalName;
using wire::NameOf;
using wire::SoapAnswer;
using wire::SoapFault;
using wire::TextOf;

// A request: s: (the envelope), tds: (device service), tt: (schema), wsse:
// and wsu: (WS-Security) are declared on the root.
class Envelope : public wire::Envelope {
public:
  // soap11: a SOAP 1.1 envelope, for cameras that speak nothing else.
  explicit Envelope(bool soap11 = false);
};

} // namespace qzr::device::onvif
