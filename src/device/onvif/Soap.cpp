/*
 * Builds the client's request envelope, SOAP 1.2 unless soap11 asks for 1.1, with the device,
 * schema and WS-Security prefixes on its root.
 */
#include "device/onvif/Soap.h"

namespace qzr::device::onvif {

Envelope::Envelope(bool soap11)
    : wire::Envelope("s", soap11 ? ns::kSoap11 : ns::kSoap,
                     {{"tds", ns::kDevice},
                      {"tt", ns::kSchema},
                      {"wsse", ns::kSecurity},
                      {"wsu", ns::kSecurityUtility}},
                     true, wire::Declaration::VersionOnly) {}

} // namespace qzr::device::onvif
