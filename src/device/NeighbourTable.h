#pragma once

#include <asio.hpp>

#include <optional>
#include <string_view>

#include "device/protocol/Message.h"

// The system's neighbour table: the link-layer addresses of hosts it has
// lately exchanged datagrams with on a link.
namespace qzr::device {

// The MAC of address on the interface, when the table holds a complete entry
// for it; nothing otherwise (a host behind a router has none).
std::optional<protocol::Mac> NeighbourMac(const asio::ip::address_v4& address,
                                          unsigned interfaceIndex);

// The same, read from the text of Linux's /proc/net/arp.
std::optional<protocol::Mac> FindInArpTable(std::string_view table,
                                            const asio::ip::address_v4& address,
                                            std::string_view interfaceName);

} // namespace qzr::device
