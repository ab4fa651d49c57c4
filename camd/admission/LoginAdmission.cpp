#include "LoginAdmission.h"

namespace qzr::camd::admission {
namespace {

// The sources whose failures the camera remembers.
constexpr size_t kMaxThrottledSources = 256;
// However many sources ask, the camera answers the login starts of sources
// that have not logged in lately at this pace: each answer is one guess.
constexpr double kStrangerStartsPerSecond = 1.8;
constexpr double kStrangerStartBurst = 2;
// Connections per camera, shared fairly among source addresses (see
// FairShare.h), at most kMaxConnectionsPerSource for one.
constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxConnectionsPerSource = 4;
constexpr size_t kMaxConnectionsPerNetwork = 8; // an IPv4 /24
// Logins by datagram under way, per camera, shared fairly among source
// addresses like the connections (and so are the datagram starts waiting for
// their turn).
constexpr size_t kMaxPendingLogins = 32;
constexpr size_t kMaxPendingLoginsPerSource = 4;
// A login start costs the camera a key exchange: each source may start
// kLoginStartBurst logins by datagram at once and kLoginStartsPerSecond a
// second after that, per camera.
constexpr double kLoginStartBurst = 8;
constexpr double kLoginStartsPerSecond = 4;
constexpr size_t kMaxLoginStartSources = 256;
// On a connection: kConnectionLoginStartBurst at once, one a second after
// that.
constexpr double kConnectionLoginStartBurst = 4;
constexpr double kConnectionLoginStartsPerSecond = 1;

} // namespace

LoginAdmission::LoginAdmission(asio::io_context& io, const protocol::Mac& mac)
    : datagramStarts_(kLoginStartBurst, kLoginStartsPerSecond, kMaxLoginStartSources),
      puzzles_(mac), starts_(kMaxThrottledSources, kStrangerStartsPerSecond, kStrangerStartBurst),
      timer_(io) {}

Admission LoginAdmission::Connection(const std::vector<HeldSlot>& held,
                                     const asio::ip::address& source) {
  return AdmitConnection(held, source, kMaxConnections, kMaxConnectionsPerSource,
                         kMaxConnectionsPerNetwork);
}

SourceBudgets LoginAdmission::ConnectionStarts() {
  return SourceBudgets(kConnectionLoginStartBurst, kConnectionLoginStartsPerSecond, 1);
}

bool LoginAdmission::MayQueueDatagramStart(const std::vector<HeldSlot>& pending,
                                           const asio::ip::address& source) {
  return PendingLogin(pending, source).admitted &&
         starts_.Admit(source, kMaxPendingLogins, kMaxPendingLoginsPerSource);
}

Admission LoginAdmission::PendingLogin(const std::vector<HeldSlot>& pending,
                                       const asio::ip::address& source) {
  return AdmitFairly(pending, source, kMaxPendingLogins, kMaxPendingLoginsPerSource);
}

void LoginAdmission::Queue(LoginStarts::Start start) {
  starts_.Push(std::move(start));
  AnswerDue();
}

void LoginAdmission::Succeeded(const asio::ip::address& source) {
  starts_.Succeeded(source);
  AnswerDue();
}

void LoginAdmission::Clear() {
  starts_.Clear();
  timer_.cancel();
}

// Answers the starts whose turn has come, and waits for the next one's.
void LoginAdmission::AnswerDue() {
  const auto next = starts_.AnswerDue();
  if (!next) {
    timer_.cancel();
    return;
  }
  timer_.expires_at(*next);
  timer_.async_wait([this](const asio::error_code& error) {
    if (!error) {
      AnswerDue();
    }
  });
}

} // namespace qzr::camd::admission
