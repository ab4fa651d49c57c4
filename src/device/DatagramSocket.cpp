#include "device/DatagramSocket.h"

namespace qzr::device {

using asio::ip::udp;

bool OpenDatagramSocket(udp::socket& socket) {
  asio::error_code error;
  socket.open(udp::v4(), error);
  if (!error) {
    socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), error);
    socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), error);
  }
  if (!error) {
    error = protocol::PrepareForSegment(socket);
  }
  return !error;
}

void TakeEachDatagram(udp::socket& socket, std::span<char> buffer,
                      const std::function<bool(const protocol::Arrival&)>& take) {
  socket.async_wait(udp::socket::wait_read, [&socket, buffer, take](const asio::error_code& error) {
    if (error) {
      return;
    }
    while (const auto arrival = protocol::TakeDatagram(socket, buffer)) {
      if (!take(*arrival)) {
        return;
      }
    }
    TakeEachDatagram(socket, buffer, take);
  });
}

} // namespace qzr::device
