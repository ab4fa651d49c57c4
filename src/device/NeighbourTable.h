#pragma once

#include <asio.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "device/protocol/Message.h"

// The system's neighbour table: the link-layer addresses of hosts it has
// lately exchanged datagrams with on a link.
namespace qzr::device {

// The table as the system gives it now (Linux: the text of /proc/net/arp).
std::string ReadNeighbourTable();

// The MAC of address on the interface in table, when it holds a complete
// entry for it; nothing otherwise (a host behind a router has none).
std::optional<protocol::Mac>
NeighbourMac(std::string_view table, const asio::ip::address_v4& address, unsigned interfaceIndex);

// The same, by the interface's name.
std::optional<protocol::Mac> FindInArpTable(std::string_view table,
                                            const asio::ip::address_v4& address,
                                            std::string_view interfaceName);

} // namespace qzr::device
