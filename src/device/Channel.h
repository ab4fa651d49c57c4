#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <optional>

#include "device/protocol/Message.h"

// A way to one camera: a stream connection to its address, or datagrams by
// its MAC. Every exchange blocks until the answer with the request's id has
// come, or its time is up.
namespace qzr::device {

using Clock = std::chrono::steady_clock;

class Channel {
public:
  virtual ~Channel() = default;

  // Sends request and returns the answer with the same request id; nothing
  // when none came in time. attempts > 1 sends the same bytes again when an
  // answer is late (datagrams only: a stream does not lose them).
  virtual std::optional<protocol::Message>
  Exchange(const protocol::Message& request, std::chrono::milliseconds timeout, int attempts) = 0;
};

// Runs io until done is set or the deadline passes; then cancel() stops what
// is still pending and its handlers run to completion.
bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline,
              const std::function<void()>& cancel);

} // namespace qzr::device
