#pragma once

#include <memory>
#include <string>

#include "device/Channel.h"

namespace qzr::device {

// The configuration connection: TCP to the camera's address, one frame per
// message.
class StreamChannel : public Channel {
public:
  explicit StreamChannel(asio::io_context& io) : io_(io) {}
  ~StreamChannel() override { Close(); }

  // Connects to endpoint, closing any earlier connection; false when the
  // camera does not answer there in time.
  bool Connect(const asio::ip::tcp::endpoint& endpoint, std::chrono::milliseconds timeout);
  void Close();
  bool connected() const { return socket_ != nullptr; }
  // Whether the camera has closed (or reset) the connection: nothing more can
  // be sent on it.
  bool PeerClosed();
  const asio::ip::tcp::endpoint& endpoint() const { return endpoint_; }

  // A stream that fails is closed.
  std::optional<protocol::Message> Exchange(const protocol::Message& request,
                                            std::chrono::milliseconds timeout, int attempts,
                                            const AcceptAnswer& accept = {}) override;

private:
  asio::io_context& io_;
  std::unique_ptr<asio::ip::tcp::socket> socket_;
  asio::ip::tcp::endpoint endpoint_;
};

} // namespace qzr::device
