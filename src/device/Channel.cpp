#include "device/Channel.h"

namespace qzr::device {

bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline,
              const std::function<void()>& cancel) {
  io.restart();
  while (!done && Clock::now() < deadline) {
    io.run_one_until(deadline);
  }
  if (!done) {
    cancel();
    io.restart();
    io.run();
  }
  return done;
}

} // namespace qzr::device
