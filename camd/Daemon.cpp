#include "Daemon.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iostream>
#include <set>

namespace qzr::camd {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using protocol::Message;
using protocol::Tag;
using protocol::Type;
using Clock = std::chrono::steady_clock;

// Login starts are answered one at a time per camera, whatever road they
// came by. Each answer (a KE2, with which its asker can test one password)
// counts as a failure until its login completes; after a failure the next
// start waits: kFirstLoginDelay, twice as long after each further failure,
// up to kMaxLoginDelay. Failures are forgotten on success or after
// kFailureMemory.
constexpr std::chrono::milliseconds kFirstLoginDelay{200};
constexpr std::chrono::milliseconds kMaxLoginDelay{2400};
constexpr std::chrono::seconds kFailureMemory{60};
// A connection must log in this soon; once logged in it may stay idle this
// long, and live this long in all.
constexpr std::chrono::seconds kLoginDeadline{10};
constexpr std::chrono::seconds kIdleTimeout{120};
constexpr std::chrono::minutes kSessionLifetime{30};
// Connections per camera, and per source address.
constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxConnectionsPerSource = 4;
constexpr std::chrono::milliseconds kAcceptRetry{250};
// Logins by datagram under way, and logged-in datagram sessions, per camera.
// Only another successful login pushes out a logged-in session.
constexpr size_t kMaxPendingLogins = 32;
constexpr size_t kMaxDatagramSessions = 4;
// A camera whose address is not configured on the machine yet (the system
// sets it while the camera boots) tries again this often, for this long.
constexpr std::chrono::milliseconds kBindRetryInterval{250};
constexpr std::chrono::seconds kBindRetryLimit{120};
// A probe is answered with at most as many bytes as it has, and only when it
// has at least kMinProbeSize; each source may probe kProbeBurst times at once
// and kProbesPerSecond times a second after that.
constexpr size_t kMinProbeSize = 512;
constexpr double kProbeBurst = 256;
constexpr double kProbesPerSecond = 256;
constexpr size_t kMaxProbeSources = 4096;
// The size of a discovery reply around its records: header and "more" field.
constexpr size_t kReplyOverhead = protocol::kHeaderSize + 7;

using Token = std::array<uint8_t, 16>;

template <size_t N> std::optional<std::array<uint8_t, N>> FieldArray(const std::string* value) {
  std::array<uint8_t, N> out{};
  return protocol::ReadFieldBytes(value, out) ? std::optional(out) : std::nullopt;
}

std::chrono::milliseconds FailureDelay(int failures) {
  return std::min(kMaxLoginDelay, kFirstLoginDelay * (1 << std::min(failures - 1, 8)));
}

} // namespace

// One camera on the network: its listener, its connections, its sessions by
// datagram, its login throttle and its restarts.
class Daemon::Host {
public:
  Host(Daemon& daemon, StartingCamera start, bool silent);

  Camera& camera() { return camera_; }
  const Camera& camera() const { return camera_; }
  bool booting() const { return booting_; }

  // Listens at the camera's address; while that address is not configured on
  // the machine, tries again until the retry limit.
  void Listen() { Listen(Clock::now() + kBindRetryLimit); }
  void Close();
  void Restart(CameraSettings next);

  // Whether a new connection from remote fits under the caps.
  bool Admit(const tcp::endpoint& remote) const;
  void Forget(const std::shared_ptr<Connection>& connection) { connections_.erase(connection); }

  // Queues a login start (KE1): evaluate answers it when its turn comes
  // (nothing when its asker is gone), send gives the answer. Each KE2 the
  // camera answers lets its asker test one password, so each counts as a
  // failure until its KE3 proves the password, and the next start waits.
  void QueueProof(std::function<std::optional<Outcome>()> evaluate,
                  std::function<void(Outcome)> send);
  // Takes note of what an answer did to the throttle: a completed login
  // clears the failures, and the next start need not wait.
  void Count(const Outcome& outcome);

  // A request by datagram; send gives the answer.
  void OnDatagram(const Message& request, const std::function<void(Outcome)>& send);

private:
  struct DatagramSession {
    Session session;
    Clock::time_point started;
    Clock::time_point used;
  };

  void Listen(Clock::time_point retryUntil);
  void Accept();
  bool Save(const CameraSettings& settings) const;
  void JudgeNextProof();
  void PurgeDatagramSessions();
  DatagramSession& NewPendingLogin(Token& token);
  void OnDatagramProof(const Message& request, const std::function<void(Outcome)>& send);

  Daemon& daemon_;
  Camera camera_;
  std::string silentAddress_;
  bool booting_ = false;
  bool waitingForAddress_ = false;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::set<std::shared_ptr<Connection>> connections_;
  std::map<Token, DatagramSession> pendingLogins_;
  std::map<protocol::SessionId, DatagramSession> datagramSessions_;
  asio::steady_timer bootTimer_;
  asio::steady_timer acceptTimer_;
  // The login throttle.
  std::deque<std::pair<std::function<std::optional<Outcome>()>, std::function<void(Outcome)>>>
      proofs_;
  asio::steady_timer proofTimer_;
  bool judging_ = false;
  Clock::time_point nextProof_{};
  Clock::time_point lastFailure_{};
  int failures_ = 0;
};

// One configuration connection: frames in, one answer out per frame.
class Daemon::Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(Daemon& daemon, Host& host, tcp::socket socket)
      : daemon_(daemon), host_(host), socket_(std::move(socket)), timer_(daemon.io_),
        opened_(Clock::now()) {}

  void Start() { ReadHeader(); }
  void Close() {
    asio::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    session_.Reset(); // the end of the connection discards what it staged
  }
  bool open() const { return socket_.is_open(); }
  asio::ip::address remote() const {
    asio::error_code ignored;
    return socket_.remote_endpoint(ignored).address();
  }

private:
  void ReadHeader() {
    auto self = shared_from_this();
    ArmDeadline();
    asio::async_read(socket_, asio::buffer(frame_.data(), protocol::kHeaderSize),
                     [this, self](const asio::error_code& error, size_t) {
                       if (error) {
                         return End();
                       }
                       const auto size = protocol::FrameSize(
                           std::string_view(frame_.data(), protocol::kHeaderSize));
                       if (!size) {
                         ++daemon_.counters_.malformed;
                         return End();
                       }
                       ReadBody(*size);
                     });
  }

  void ReadBody(size_t size) {
    auto self = shared_from_this();
    asio::async_read(
        socket_, asio::buffer(frame_.data() + protocol::kHeaderSize, size - protocol::kHeaderSize),
        [this, self, size](const asio::error_code& error, size_t) {
          if (error) {
            return End();
          }
          const auto request = protocol::Decode(std::string_view(frame_.data(), size));
          if (!request) {
            ++daemon_.counters_.malformed;
            return End();
          }
          Answer(*request);
        });
  }

  void Answer(const Message& request) {
    auto self = shared_from_this();
    if (request.type() == Type::LoginStart) {
      std::weak_ptr<Connection> weak = self;
      host_.QueueProof(
          [weak, request]() -> std::optional<Outcome> {
            auto connection = weak.lock();
            if (!connection || !connection->open()) {
              return std::nullopt;
            }
            return connection->host_.camera().Handle(request, connection->session_);
          },
          [weak](Outcome outcome) {
            if (auto connection = weak.lock(); connection && connection->open()) {
              connection->Send(std::move(outcome));
            }
          });
      return;
    }
    Outcome outcome = host_.camera().Handle(request, session_);
    daemon_.counters_.refusedSealed += outcome.refusedSealed ? 1 : 0;
    host_.Count(outcome);
    Send(std::move(outcome));
  }

  void Send(Outcome outcome) {
    auto self = shared_from_this();
    reply_ = protocol::Encode(outcome.reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [this, self, next = std::move(outcome.restartWith)](
                          const asio::error_code& error, size_t) mutable {
                        if (error) {
                          return End();
                        }
                        if (next) {
                          host_.Restart(std::move(*next));
                          return;
                        }
                        ReadHeader();
                      });
  }

  // Not logged in: closed at the login deadline. Logged in: closed when
  // idle, and at the end of the session's lifetime whatever it does.
  void ArmDeadline() {
    auto self = shared_from_this();
    const Clock::time_point deadline =
        session_.loggedIn() ? std::min(Clock::now() + kIdleTimeout, opened_ + kSessionLifetime)
                            : opened_ + kLoginDeadline;
    timer_.expires_at(deadline);
    timer_.async_wait([this, self](const asio::error_code& error) {
      if (!error) {
        ++daemon_.counters_.refusedConnections;
        End();
      }
    });
  }

  void End() {
    Close();
    host_.Forget(shared_from_this());
  }

  Daemon& daemon_;
  Host& host_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  Clock::time_point opened_;
  Session session_;
  std::array<char, protocol::kHeaderSize + protocol::kMaxPayload> frame_{};
  std::string reply_;
};

Daemon::Host::Host(Daemon& daemon, StartingCamera start, bool silent)
    : daemon_(daemon), camera_(std::move(start.settings), start.locked),
      silentAddress_(silent ? camera_.settings().address : std::string()), bootTimer_(daemon.io_),
      acceptTimer_(daemon.io_), proofTimer_(daemon.io_) {
  camera_.SaveWith([this](const CameraSettings& settings) { return Save(settings); });
}

void Daemon::Host::Listen(Clock::time_point retryUntil) {
  const std::string& address = camera_.settings().address;
  if (address == silentAddress_) {
    return; // like a camera on a wrong subnet: reachable by MAC only
  }
  const auto ip = text::ParseDottedIpv4(address);
  if (!ip) {
    return;
  }
  asio::error_code error;
  auto acceptor = std::make_unique<tcp::acceptor>(daemon_.io_);
  const tcp::endpoint endpoint(asio::ip::address_v4(*ip), daemon_.options_.configPort);
  acceptor->open(endpoint.protocol(), error);
  if (!error) {
    acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    acceptor->bind(endpoint, error);
  }
  if (!error) {
    acceptor->listen(asio::socket_base::max_listen_connections, error);
  }
  if (error.value() == EADDRNOTAVAIL && Clock::now() < retryUntil) {
    if (!waitingForAddress_) {
      std::cerr << "qzr-camd: camera " << protocol::ColonNotation(camera_.settings().mac)
                << " waits for its address " << address << " mask " << camera_.settings().mask
                << " to be configured" << std::endl;
      waitingForAddress_ = true;
    }
    bootTimer_.expires_after(kBindRetryInterval);
    bootTimer_.async_wait([this, retryUntil](const asio::error_code& waitError) {
      if (!waitError) {
        Listen(retryUntil);
      }
    });
    return;
  }
  waitingForAddress_ = false;
  if (error) {
    std::cerr << "qzr-camd: camera " << protocol::ColonNotation(camera_.settings().mac)
              << " cannot listen on " << address << ": " << error.message()
              << "; reachable by MAC only\n";
    return;
  }
  acceptor_ = std::move(acceptor);
  Accept();
}

void Daemon::Host::Accept() {
  acceptor_->async_accept([this](const asio::error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_) {
      return; // closed for a restart
    }
    if (error) {
      // Out of descriptors, say: try again in a moment rather than never.
      acceptTimer_.expires_after(kAcceptRetry);
      acceptTimer_.async_wait([this](const asio::error_code& waitError) {
        if (!waitError && acceptor_) {
          Accept();
        }
      });
      return;
    }
    asio::error_code ignored;
    if (Admit(socket.remote_endpoint(ignored))) {
      auto connection = std::make_shared<Connection>(daemon_, *this, std::move(socket));
      connections_.insert(connection);
      connection->Start();
    } else {
      ++daemon_.counters_.refusedConnections;
      socket.close(ignored);
    }
    Accept();
  });
}

bool Daemon::Host::Admit(const tcp::endpoint& remote) const {
  const auto fromSource = std::count_if(
      connections_.begin(), connections_.end(),
      [&](const std::shared_ptr<Connection>& c) { return c->remote() == remote.address(); });
  return connections_.size() < kMaxConnections &&
         static_cast<size_t>(fromSource) < kMaxConnectionsPerSource;
}

void Daemon::Host::Close() {
  bootTimer_.cancel();
  acceptTimer_.cancel();
  if (acceptor_) {
    asio::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  for (const auto& connection : connections_) {
    connection->Close();
  }
  connections_.clear();
  pendingLogins_.clear();
  datagramSessions_.clear();
}

void Daemon::Host::Restart(CameraSettings next) {
  camera_.Adopt(std::move(next));
  booting_ = true;
  Close();
  bootTimer_.expires_after(daemon_.options_.bootDelay);
  bootTimer_.async_wait([this](const asio::error_code& error) {
    if (error) {
      return;
    }
    booting_ = false;
    Listen();
  });
}

bool Daemon::Host::Save(const CameraSettings& settings) const {
  if (daemon_.options_.stateDir.empty()) {
    return true;
  }
  const std::string path =
      daemon_.options_.stateDir + "/" + protocol::ColonNotation(settings.mac) + ".conf";
  if (!WriteFileAtomically(path, SettingsText(settings))) {
    std::cerr << "qzr-camd: cannot save the settings of camera "
              << protocol::ColonNotation(settings.mac) << " to " << path << "\n";
    return false;
  }
  return true;
}

void Daemon::Host::QueueProof(std::function<std::optional<Outcome>()> evaluate,
                              std::function<void(Outcome)> send) {
  proofs_.emplace_back(std::move(evaluate), std::move(send));
  if (!judging_) {
    JudgeNextProof();
  }
}

void Daemon::Host::JudgeNextProof() {
  judging_ = false;
  while (!proofs_.empty()) {
    const Clock::time_point now = Clock::now();
    if (now < nextProof_) {
      judging_ = true;
      proofTimer_.expires_at(nextProof_);
      proofTimer_.async_wait([this](const asio::error_code& error) {
        if (!error) {
          JudgeNextProof();
        }
      });
      return;
    }
    auto [evaluate, send] = std::move(proofs_.front());
    proofs_.pop_front();
    std::optional<Outcome> outcome = evaluate();
    if (!outcome) {
      continue; // its asker is gone: it costs nothing
    }
    if (outcome->login == LoginEnd::Offered) {
      if (now - lastFailure_ > kFailureMemory) {
        failures_ = 0;
      }
      lastFailure_ = now;
      nextProof_ = now + FailureDelay(++failures_);
    }
    send(std::move(*outcome));
  }
}

void Daemon::Host::Count(const Outcome& outcome) {
  if (outcome.login != LoginEnd::Succeeded) {
    return;
  }
  failures_ = 0;
  nextProof_ = Clock::now();
  if (judging_) {
    proofTimer_.cancel();
    JudgeNextProof();
  }
}

void Daemon::Host::PurgeDatagramSessions() {
  const Clock::time_point now = Clock::now();
  const auto expired = [now](const DatagramSession& item, bool loggedIn) {
    return loggedIn ? now - item.used > kIdleTimeout || now - item.started > kSessionLifetime
                    : now - item.started > kLoginDeadline;
  };
  std::erase_if(datagramSessions_, [&](const auto& item) { return expired(item.second, true); });
  std::erase_if(pendingLogins_, [&](const auto& item) { return expired(item.second, false); });
}

Daemon::Host::DatagramSession& Daemon::Host::NewPendingLogin(Token& token) {
  if (pendingLogins_.size() >= kMaxPendingLogins) {
    const auto oldest = std::min_element(
        pendingLogins_.begin(), pendingLogins_.end(),
        [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
    pendingLogins_.erase(oldest);
  }
  protocol::auth::RandomBytes(token.data(), token.size());
  DatagramSession& item = pendingLogins_[token];
  item.started = item.used = Clock::now();
  return item;
}

void Daemon::Host::OnDatagram(const Message& request, const std::function<void(Outcome)>& send) {
  PurgeDatagramSessions();
  switch (request.type()) {
  case Type::LoginStart:
    QueueProof(
        [this, request]() -> std::optional<Outcome> {
          Token token{};
          DatagramSession& pending = NewPendingLogin(token);
          Outcome outcome = camera_.Handle(request, pending.session);
          outcome.reply.Add(Tag::Session, protocol::FieldBytes(token));
          return outcome;
        },
        send);
    return;
  case Type::LoginProof:
    OnDatagramProof(request, send);
    return;
  case Type::Sealed: {
    const auto id = FieldArray<16>(request.Find(Tag::Session));
    const auto found = id ? datagramSessions_.find(*id) : datagramSessions_.end();
    Session unknown;
    Session& session = found != datagramSessions_.end() ? found->second.session : unknown;
    if (found != datagramSessions_.end()) {
      found->second.used = Clock::now();
    }
    Outcome outcome = camera_.Handle(request, session);
    daemon_.counters_.refusedSealed += outcome.refusedSealed ? 1 : 0;
    send(std::move(outcome));
    return;
  }
  default: {
    Session once;
    send(camera_.Handle(request, once));
    return;
  }
  }
}

// A proof (KE3) by datagram names its pending login by the token its
// challenge carried; one that names none is refused.
void Daemon::Host::OnDatagramProof(const Message& request,
                                   const std::function<void(Outcome)>& send) {
  const auto token = FieldArray<16>(request.Find(Tag::Session));
  const auto pending = token ? pendingLogins_.find(*token) : pendingLogins_.end();
  if (pending == pendingLogins_.end()) {
    Session stray;
    send(camera_.Handle(request, stray));
    return;
  }
  DatagramSession item = std::move(pending->second);
  pendingLogins_.erase(pending);
  Outcome outcome = camera_.Handle(request, item.session);
  if (item.session.loggedIn()) {
    if (datagramSessions_.size() >= kMaxDatagramSessions) {
      const auto oldest = std::min_element(
          datagramSessions_.begin(), datagramSessions_.end(),
          [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      datagramSessions_.erase(oldest);
    }
    item.started = item.used = Clock::now();
    const protocol::SessionId id = item.session.sealed->id();
    datagramSessions_.emplace(id, std::move(item));
  }
  Count(outcome);
  send(std::move(outcome));
}

Daemon::Daemon(asio::io_context& io, DaemonOptions options, std::vector<StartingCamera> cameras)
    : io_(io), options_(std::move(options)), discovery_(io) {
  for (size_t i = 0; i < cameras.size(); ++i) {
    const bool silent =
        std::find(options_.silent.begin(), options_.silent.end(), i) != options_.silent.end();
    hosts_.push_back(std::make_unique<Host>(*this, std::move(cameras[i]), silent));
    byMac_[hosts_.back()->camera().settings().mac] = hosts_.back().get();
  }
}

Daemon::~Daemon() = default;

void Daemon::Start() {
  const udp::endpoint endpoint(asio::ip::make_address(options_.discoveryAddress),
                               options_.discoveryPort);
  onEveryInterface_ = endpoint.address().is_unspecified();
  discovery_.open(endpoint.protocol());
  discovery_.set_option(udp::socket::reuse_address(true));
  discovery_.set_option(asio::socket_base::send_buffer_size(4 << 20));
  if (const auto error = protocol::PrepareForSegment(discovery_)) {
    throw asio::system_error(error);
  }
  discovery_.bind(endpoint);
  for (auto& host : hosts_) {
    host->Listen();
  }
  Receive();
}

void Daemon::Receive() {
  discovery_.async_wait(udp::socket::wait_read, [this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted) {
      return;
    }
    while (const auto arrival = protocol::TakeDatagram(discovery_, buffer_)) {
      if (!Drop()) {
        OnDatagram(std::string_view(buffer_.data(), arrival->size), *arrival);
      }
    }
    Receive();
  });
}

bool Daemon::Drop() {
  if (options_.dropRate <= 0) {
    return false;
  }
  if (std::uniform_real_distribution<double>(0, 1)(random_) < options_.dropRate) {
    ++counters_.dropped;
    return true;
  }
  return false;
}

void Daemon::OnDatagram(std::string_view bytes, const protocol::Arrival& arrival) {
  const auto request = protocol::Decode(bytes);
  if (!request) {
    ++counters_.malformed;
    return;
  }
  if (request->type() == Type::DiscoverProbe) {
    AnswerProbe(*request, bytes.size(), arrival);
    return;
  }
  // Everything else is a request to one camera by its MAC (the repair path).
  const auto mac = FieldArray<6>(request->Find(Tag::Mac));
  if (!mac) {
    ++counters_.malformed;
    return;
  }
  const auto found = byMac_.find(*mac);
  if (found == byMac_.end() || found->second->booting()) {
    return;
  }
  Host& host = *found->second;
  const protocol::Route route = AnswerRouteOf(host, arrival);
  host.OnDatagram(*request, [this, &host, route, mac = *mac](Outcome outcome) {
    // The MAC tells the asker which camera answered a broadcast.
    outcome.reply.Add(Tag::Mac, protocol::FieldBytes(mac));
    SendDatagram(protocol::Encode(outcome.reply), route);
    if (outcome.restartWith) {
      host.Restart(std::move(*outcome.restartWith));
    }
  });
}

// Answers with the records of the cameras from the index the probe names, in
// at most as many bytes as the probe has; "more" (Int2) names the index to
// ask for next.
void Daemon::AnswerProbe(const Message& probe, size_t probeSize, const protocol::Arrival& arrival) {
  if (probeSize < kMinProbeSize || !ProbeAllowed(arrival.sender.address())) {
    ++counters_.probesIgnored;
    return;
  }
  struct Batch {
    protocol::Route route;
    std::vector<std::string> records;
    size_t size = kReplyOverhead;
  };
  std::vector<Batch> batches;
  size_t total = 0;
  size_t next = static_cast<size_t>(std::max(probe.I32(Tag::Int).value_or(0), 0));
  for (; next < hosts_.size(); ++next) {
    const Host& host = *hosts_[next];
    if (host.booting()) {
      continue;
    }
    const protocol::Route route = AnswerRouteOf(host, arrival);
    auto batch = std::find_if(batches.begin(), batches.end(),
                              [&](const Batch& item) { return item.route == route; });
    std::string record = host.camera().DiscoveryRecord();
    const size_t added = record.size() + 3 + (batch == batches.end() ? kReplyOverhead : 0);
    if (total + added > probeSize) {
      break;
    }
    if (batch == batches.end()) {
      batch = batches.insert(batches.end(), Batch{route, {}, kReplyOverhead});
    }
    total += added;
    batch->size += record.size() + 3;
    batch->records.push_back(std::move(record));
  }
  for (const Batch& batch : batches) {
    Message reply(Type::DiscoverReply, probe.requestId());
    for (const std::string& record : batch.records) {
      reply.Add(Tag::Camera, record);
    }
    if (next < hosts_.size()) {
      reply.AddI32(Tag::Int2, static_cast<int32_t>(next));
    }
    SendDatagram(protocol::Encode(reply), batch.route);
  }
}

bool Daemon::ProbeAllowed(const asio::ip::address& source) {
  const auto now = std::chrono::steady_clock::now();
  if (probeBudgets_.size() >= kMaxProbeSources && !probeBudgets_.count(source)) {
    probeBudgets_.clear();
  }
  auto [budget, fresh] = probeBudgets_.try_emplace(source, ProbeBudget{kProbeBurst, now});
  ProbeBudget& item = budget->second;
  if (!fresh) {
    const std::chrono::duration<double> elapsed = now - item.refilled;
    item.tokens = std::min(kProbeBurst, item.tokens + elapsed.count() * kProbesPerSecond);
    item.refilled = now;
  }
  if (item.tokens < 1) {
    return false;
  }
  item.tokens -= 1;
  return true;
}

protocol::Route Daemon::AnswerRouteOf(const Host& host, const protocol::Arrival& arrival) const {
  return AnswerRoute(host.camera().settings(), arrival, onEveryInterface_);
}

void Daemon::SendDatagram(std::string_view bytes, const protocol::Route& route) {
  if (Drop()) {
    return;
  }
  // A full send buffer loses the datagram, as the network might: the asker
  // probes and asks again.
  protocol::SendDatagram(discovery_, bytes, route);
}

protocol::Route AnswerRoute(const CameraSettings& camera, const protocol::Arrival& request,
                            bool onEveryInterface) {
  const protocol::Route back{request.sender, 0, {}};
  if (!onEveryInterface) {
    return back;
  }
  asio::error_code addressError;
  asio::error_code maskError;
  const auto address = asio::ip::make_address_v4(camera.address, addressError);
  const auto mask = asio::ip::make_address_v4(camera.mask, maskError);
  const auto sender = request.sender.address().to_v4();
  if (!addressError && !maskError &&
      (address.to_uint() & mask.to_uint()) == (sender.to_uint() & mask.to_uint())) {
    return back;
  }
  return protocol::BroadcastThrough(request.interfaceIndex, request.sender.port());
}

} // namespace qzr::camd
