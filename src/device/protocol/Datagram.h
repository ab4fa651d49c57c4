#pragma once

#include <asio.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// How protocol datagrams travel on a real segment, where a camera may sit on
// another subnet than the computer that asks for it: both sides send to the
// limited broadcast address out of one chosen interface, and learn which
// interface each datagram came in on.
namespace qzr::protocol {

// One datagram taken off a socket.
struct Arrival {
  size_t size = 0;
  asio::ip::udp::endpoint sender;
  unsigned interfaceIndex = 0; // the interface it came in on
};

// Where a datagram goes: an endpoint, out of one interface (0: wherever the
// routing table sends it), from this address of this computer (any: the
// kernel chooses).
struct Route {
  asio::ip::udp::endpoint to;
  unsigned interfaceIndex = 0;
  asio::ip::address_v4 source;

  bool operator==(const Route&) const = default;
};

// Lets the socket send broadcasts and report each datagram's arrival
// interface.
asio::error_code PrepareForSegment(asio::ip::udp::socket& socket);

// The next waiting datagram, without blocking; nothing when none is waiting
// or the socket failed.
std::optional<Arrival> TakeDatagram(asio::ip::udp::socket& socket, std::span<char> buffer);

// Sends without blocking; false when the datagram could not be handed to the
// kernel (a full send buffer, no route).
bool SendDatagram(asio::ip::udp::socket& socket, std::string_view bytes, const Route& route);

// The route that reaches every host on the segment of the interface, whatever
// its address: the limited broadcast.
Route BroadcastThrough(unsigned interfaceIndex, uint16_t port,
                       asio::ip::address_v4 source = asio::ip::address_v4::any());

} // namespace qzr::protocol
