#pragma once

#include <asio.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/Message.h"

// An ONVIF camera as a search found it: what the searching agent hands to the
// agent that configures it.
namespace qzr::device::onvif {

struct OnvifCamera {
  std::string endpointReference;    // its WS-Discovery identity (urn:uuid:...)
  asio::ip::address_v4 address;     // the address its device service is at, as listed
  std::vector<std::string> xaddrs;  // its device service's addresses (http:// and https://)
  std::optional<protocol::Mac> mac; // from the neighbour table, else its MacAddress/ scope
  std::string text;                 // its name and hardware scopes, shown as the device text
  unsigned interfaceIndex = 0;      // the interface its answer came in on
};

// The ONVIF cameras of the last search, by listed address. The agents of one
// program share it, as they share the interfaces heard on.
using OnvifDirectory = std::map<asio::ip::address_v4, OnvifCamera>;

} // namespace qzr::device::onvif
