#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>

// Listening sockets for the cameras' faces. A camera's address may not be
// configured on the machine yet (the system sets it while the camera boots):
// binding is then tried again every kBindRetryInterval for kBindRetryLimit.
namespace qzr::camd {

inline constexpr std::chrono::milliseconds kBindRetryInterval{250};
inline constexpr std::chrono::seconds kBindRetryLimit{120};
// After a failed accept (out of descriptors, say) accepting resumes this late.
inline constexpr std::chrono::milliseconds kAcceptRetry{250};

// A socket listening at endpoint, or one that is not (error says why).
std::unique_ptr<asio::ip::tcp::acceptor> OpenListener(asio::io_context& io,
                                                      const asio::ip::tcp::endpoint& endpoint,
                                                      asio::error_code& error);

// When binding failed because the address is not configured yet and the time
// to wait for it is not over, runs again on timer after kBindRetryInterval
// and answers true; otherwise false.
bool RetryWhileAddressMissing(const asio::error_code& error,
                              std::chrono::steady_clock::time_point retryUntil,
                              asio::steady_timer& timer, std::function<void()> again);

} // namespace qzr::camd
