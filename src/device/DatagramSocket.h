#pragma once

#include <asio.hpp>

#include <functional>
#include <span>

#include "device/protocol/Datagram.h"
#include "device/protocol/Message.h"

// The agent's datagram sockets, for probes and the repair path.
namespace qzr::device {

inline constexpr size_t kMaxDatagram = protocol::kHeaderSize + protocol::kMaxPayload;

// Any local port, broadcasts allowed, arrival interfaces reported.
bool OpenDatagramSocket(asio::ip::udp::socket& socket);

// Calls take for every datagram that arrives on the socket until the socket
// is closed or cancelled, or take returns false.
void TakeEachDatagram(asio::ip::udp::socket& socket, std::span<char> buffer,
                      const std::function<bool(const protocol::Arrival&)>& take);

} // namespace qzr::device
