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

// Whether an answer with the request's id is the one awaited (a sealed
// answer that opens, say); an answer it turns down is ignored and the wait
// goes on. Empty: any answer with the request's id.
using AcceptAnswer = std::function<bool(const protocol::Message&)>;

class Channel {
public:
  virtual ~Channel() = default;

  // Sends request and returns the answer with the same request id that
  // accept takes; nothing when none came in time. attempts > 1 sends the
  // same bytes again when an answer is late (datagrams only: a stream does
  // not lose them).
  virtual std::optional<protocol::Message> Exchange(const protocol::Message& request,
                                                    std::chrono::milliseconds timeout, int attempts,
                                                    const AcceptAnswer& accept = {}) = 0;
};

// Runs io until done is set or the deadline passes; then cancel() stops what
// is still pending and its handlers run to completion.
bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline,
              const std::function<void()>& cancel);

} // namespace qzr::device
