#include "Listener.h"

#include <cerrno>

namespace qzr::camd {

std::unique_ptr<asio::ip::tcp::acceptor> OpenListener(asio::io_context& io,
                                                      const asio::ip::tcp::endpoint& endpoint,
                                                      asio::error_code& error) {
  auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io);
  acceptor->open(endpoint.protocol(), error);
  if (!error) {
    acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
    acceptor->bind(endpoint, error);
  }
  if (!error) {
    acceptor->listen(asio::socket_base::max_listen_connections, error);
  }
  return acceptor;
}

bool RetryWhileAddressMissing(const asio::error_code& error,
                              std::chrono::steady_clock::time_point retryUntil,
                              asio::steady_timer& timer, std::function<void()> again) {
  if (error.value() != EADDRNOTAVAIL || std::chrono::steady_clock::now() >= retryUntil) {
    return false;
  }
  timer.expires_after(kBindRetryInterval);
  timer.async_wait([again = std::move(again)](const asio::error_code& waitError) {
    if (!waitError) {
      again();
    }
  });
  return true;
}

} // namespace qzr::camd
