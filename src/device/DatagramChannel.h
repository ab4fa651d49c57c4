#pragma once

#include <memory>
#include <vector>

#include "device/Channel.h"
#include "device/DiscoveryTargets.h"

namespace qzr::device {

// The repair path: requests to one camera by its MAC through the discovery
// channel, out of the interface the camera was heard on. Only answers that
// carry the camera's MAC and the request's id, and that the caller accepts,
// are taken (anyone on the segment can send a datagram); the interface an
// answer came in on is remembered for the next request.
class DatagramChannel : public Channel {
public:
  DatagramChannel(asio::io_context& io, const std::vector<DiscoveryTarget>& targets,
                  std::shared_ptr<InterfacesHeardOn> heardOn, const protocol::Mac& mac)
      : io_(io), targets_(targets), heardOn_(std::move(heardOn)), mac_(mac) {}

  std::optional<protocol::Message> Exchange(const protocol::Message& request,
                                            std::chrono::milliseconds timeout, int attempts,
                                            const AcceptAnswer& accept = {}) override;

private:
  asio::io_context& io_;
  const std::vector<DiscoveryTarget>& targets_;
  std::shared_ptr<InterfacesHeardOn> heardOn_;
  protocol::Mac mac_;
};

} // namespace qzr::device
