#include "device/StreamChannel.h"

#include <array>
#include <functional>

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

bool StreamChannel::PeerClosed() {
  if (!socket_) {
    return false;
  }
  // A peek that would block: open, and nothing came. Data waiting: open. An
  // end of stream or an error: closed.
  asio::error_code error;
  char byte = 0;
  socket_->non_blocking(true, error);
  socket_->receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, error);
  asio::error_code ignored;
  socket_->non_blocking(false, ignored);
  return error && error != asio::error::would_block;
}

void StreamChannel::Close() {
  if (socket_) {
    asio::error_code ignored;
    socket_->close(ignored);
    socket_.reset();
  }
}

namespace {

using Frame = std::array<char, protocol::kHeaderSize + protocol::kMaxPayload>;

// Reads one frame; done gets the message, or nothing when the stream failed
// or sent something that is not a message.
void ReadFrame(tcp::socket& socket, Frame& frame,
               const std::function<void(std::optional<protocol::Message>)>& done) {
  asio::async_read(
      socket, asio::buffer(frame.data(), protocol::kHeaderSize),
      [&socket, &frame, done](const asio::error_code& headerError, size_t) {
        const auto size =
            headerError
                ? std::nullopt
                : protocol::FrameSize(std::string_view(frame.data(), protocol::kHeaderSize));
        if (!size) {
          return done(std::nullopt);
        }
        asio::async_read(
            socket,
            asio::buffer(frame.data() + protocol::kHeaderSize, *size - protocol::kHeaderSize),
            [&frame, done, size](const asio::error_code& bodyError, size_t) {
              done(bodyError ? std::nullopt
                             : protocol::Decode(std::string_view(frame.data(), *size)));
            });
      });
}

} // namespace

std::optional<protocol::Message> StreamChannel::Exchange(const protocol::Message& request,
                                                         std::chrono::milliseconds timeout, int,
                                                         const AcceptAnswer& accept) {
  if (!socket_) {
    return std::nullopt;
  }
  const std::string bytes = protocol::Encode(request);
  Frame frame{};
  bool done = false;
  std::optional<protocol::Message> reply;
  tcp::socket& socket = *socket_;
  // Frames that are not the awaited answer are passed over.
  std::function<void()> readNext = [&] {
    ReadFrame(socket, frame, [&](std::optional<protocol::Message> message) {
      if (message &&
          (message->requestId() != request.requestId() || (accept && !accept(*message)))) {
        return readNext();
      }
      reply = std::move(message);
      done = true;
    });
  };
  asio::async_write(socket, asio::buffer(bytes), [&](const asio::error_code& error, size_t) {
    if (error) {
      done = true;
      return;
    }
    readNext();
  });
  asio::error_code ignored;
  RunUntil(io_, done, Clock::now() + timeout, [&] { socket.close(ignored); });
  if (!reply) {
    Close();
    return std::nullopt;
  }
  return reply;
}

} // namespace qzr::device
