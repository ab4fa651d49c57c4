#include "device/DatagramChannel.h"

#include "device/DatagramSocket.h"

namespace qzr::device {

std::optional<protocol::Message> DatagramChannel::Exchange(const protocol::Message& request,
                                                           std::chrono::milliseconds timeout,
                                                           int attempts,
                                                           const AcceptAnswer& accept) {
  const std::string macBytes(reinterpret_cast<const char*>(mac_.data()), mac_.size());
  protocol::Message addressed = request;
  addressed.Add(protocol::Tag::Mac, macBytes);
  const std::string bytes = protocol::Encode(addressed);
  asio::ip::udp::socket socket(io_);
  if (bytes.empty() || !OpenDatagramSocket(socket)) {
    return std::nullopt;
  }
  std::array<char, kMaxDatagram> buffer{};
  const auto attemptTimeout = timeout / std::max(attempts, 1);
  for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
    // The same bytes each time: the camera answers a repeated request from
    // its last answer instead of doing it twice.
    for (const protocol::Route& route : RoutesTo(targets_, *heardOn_, mac_)) {
      protocol::SendDatagram(socket, bytes, route);
    }
    std::optional<protocol::Message> reply;
    bool done = false;
    TakeEachDatagram(socket, buffer, [&](const protocol::Arrival& arrival) {
      auto message = protocol::Decode(std::string_view(buffer.data(), arrival.size));
      const std::string* from = message ? message->Find(protocol::Tag::Mac) : nullptr;
      if (message && message->requestId() == request.requestId() &&
          message->type() != protocol::Type::DiscoverReply && from != nullptr &&
          *from == macBytes && (!accept || accept(*message))) {
        (*heardOn_)[mac_] = arrival.interfaceIndex; // answers come back the way requests go
        reply = std::move(message);
        done = true;
        return false;
      }
      return true;
    });
    asio::error_code ignored;
    RunUntil(io_, done, Clock::now() + attemptTimeout, [&] { socket.cancel(ignored); });
    if (reply) {
      return reply;
    }
  }
  return std::nullopt;
}

} // namespace qzr::device
