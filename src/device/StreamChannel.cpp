#include "device/StreamChannel.h"

#include <array>

namespace qzr::device {

using asio::ip::tcp;

bool StreamChannel::Connect(const tcp::endpoint& endpoint, std::chrono::milliseconds timeout) {
  Close();
  auto socket = std::make_unique<tcp::socket>(io_);
  bool done = false;
  asio::error_code result;
  asio::error_code ignored;
  socket->async_connect(endpoint, [&](const asio::error_code& error) {
    result = error;
    done = true;
  });
  RunUntil(io_, done, Clock::now() + timeout, [&] { socket->close(ignored); });
  if (!done || result) {
    return false;
  }
  socket->set_option(tcp::no_delay(true), ignored);
  socket_ = std::move(socket);
  endpoint_ = endpoint;
  return true;
}

void StreamChannel::Close() {
  if (socket_) {
    asio::error_code ignored;
    socket_->close(ignored);
    socket_.reset();
  }
}

std::optional<protocol::Message> StreamChannel::Exchange(const protocol::Message& request,
                                                         std::chrono::milliseconds timeout, int) {
  if (!socket_) {
    return std::nullopt;
  }
  const std::string bytes = protocol::Encode(request);
  std::array<char, protocol::kHeaderSize + protocol::kMaxPayload> frame{};
  bool done = false;
  std::optional<protocol::Message> reply;
  tcp::socket& socket = *socket_;
  asio::async_write(socket, asio::buffer(bytes), [&](const asio::error_code& error, size_t) {
    if (error) {
      done = true;
      return;
    }
    asio::async_read(
        socket, asio::buffer(frame.data(), protocol::kHeaderSize),
        [&](const asio::error_code& headerError, size_t) {
          const auto size =
              headerError
                  ? std::nullopt
                  : protocol::FrameSize(std::string_view(frame.data(), protocol::kHeaderSize));
          if (!size) {
            done = true;
            return;
          }
          asio::async_read(
              socket,
              asio::buffer(frame.data() + protocol::kHeaderSize, *size - protocol::kHeaderSize),
              [&, size](const asio::error_code& bodyError, size_t) {
                if (!bodyError) {
                  reply = protocol::Decode(std::string_view(frame.data(), *size));
                }
                done = true;
              });
        });
  });
  asio::error_code ignored;
  RunUntil(io_, done, Clock::now() + timeout, [&] { socket.close(ignored); });
  if (!reply || reply->requestId() != request.requestId()) {
    Close();
    return std::nullopt;
  }
  return reply;
}

} // namespace qzr::device
