#include "Daemon.h"

#include "Listener.h"
#include "admission/LoginAdmission.h"

#include <algorithm>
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

using admission::HeldSlot;
using admission::LoginAdmission;
using admission::LoginStarts;
using Verdict = admission::LoginPuzzles::Verdict;

// Who may try to log in, and when, is LoginAdmission's to say: login starts
// are answered whatever road they came by, in turn among their sources.

// A logged-in connection may stay idle this long, and live this long in all
// (its login deadline is a setting).
constexpr std::chrono::seconds kIdleTimeout{120};
constexpr std::chrono::minutes kSessionLifetime{30};
// Logged-in datagram sessions, per camera: only another successful login
// pushes out a logged-in session.
constexpr size_t kMaxDatagramSessions = 4;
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

// A request that needs no login is taken only when it is padded to the size
// that every answer before a login fits in: no answer to a forged source
// outweighs its request.
bool PaddedEnough(const Message& request, size_t size) {
  return request.type() == Type::Sealed || size >= protocol::kClearRequestSize;
}

template <size_t N> std::optional<std::array<uint8_t, N>> FieldArray(const std::string* value) {
  std::array<uint8_t, N> out{};
  return protocol::ReadFieldBytes(value, out) ? std::optional(out) : std::nullopt;
}

// Whether a proof's secret is the one whose handle its login's start named.
bool ProvesHandle(const std::string* secret, const std::string& handle) {
  const auto bytes = FieldArray<16>(secret);
  if (!bytes || handle.size() != 16) {
    return false;
  }
  const auto made = protocol::auth::Handle(bytes->data(), bytes->size());
  return protocol::auth::Equal(made.data(), reinterpret_cast<const uint8_t*>(handle.data()),
                               made.size());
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
  LoginAdmission& admission() { return admission_; }

  // Listens at the camera's address; while that address is not configured on
  // the machine, tries again until the retry limit.
  void Listen() { Listen(Clock::now() + kBindRetryLimit); }
  void Close();
  void Restart(CameraSettings next);
  bool Save(const CameraSettings& settings) const;

  // Whether a new connection from source gets a slot; closes the connection
  // whose slot it takes, if any.
  bool Admit(const asio::ip::address& source);
  void Forget(const std::shared_ptr<Connection>& connection) { connections_.erase(connection); }

  // Whether a login start from source may go on; otherwise it is answered
  // at once with a puzzle, or dropped, and nothing is kept for it.
  admission::LoginPuzzles::Screening Screen(const Message& start, const asio::ip::address& source) {
    return admission_.Screen(start, source);
  }
  // Queues a login start (KE1) to be answered in its source's turn.
  void QueueStart(LoginStarts::Start start) { admission_.Queue(std::move(start)); }
  // Takes note of what an answer from source did to the throttle: a
  // completed login clears the source's failures.
  void Count(const Outcome& outcome, const asio::ip::address& source);

  // A request by datagram from source; send gives the answer.
  void OnDatagram(const Message& request, const asio::ip::address& source,
                  const std::function<void(Outcome)>& send);

private:
  struct DatagramSession {
    Session session;
    std::optional<std::string> proofHandle; // what the proof's secret must hash to
    asio::ip::address source;
    Clock::time_point started;
    Clock::time_point used;
  };

  void Listen(Clock::time_point retryUntil);
  void Accept();
  void PurgeDatagramSessions();
  std::vector<HeldSlot> PendingLoginSlots() const;
  DatagramSession* NewPendingLogin(Token& token, const asio::ip::address& source);
  std::optional<Outcome> AnswerDatagramStart(const Message& request,
                                             const asio::ip::address& source);
  void OnLoginStart(const Message& request, const asio::ip::address& source,
                    const std::function<void(Outcome)>& send);
  void OnDatagramProof(const Message& request, const asio::ip::address& source,
                       const std::function<void(Outcome)>& send);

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
  LoginAdmission admission_;
};

// One configuration connection: frames in, one answer out per frame.
class Daemon::Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(Daemon& daemon, Host& host, tcp::socket socket, asio::ip::address remote)
      : daemon_(daemon), host_(host), socket_(std::move(socket)), remote_(std::move(remote)),
        timer_(daemon.io_), opened_(Clock::now()) {}

  void Start() { ReadHeader(); }
  void Close() {
    asio::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    session_.Reset(); // the end of the connection discards what it staged
  }
  bool open() const { return socket_.is_open(); }
  const asio::ip::address& remote() const { return remote_; }
  // Its slot, as the fair share of connections sees it: a connection that
  // has not logged in may be closed for another source's; one without a
  // login under way or waiting for its turn goes first.
  HeldSlot Slot() const {
    return {remote_, opened_, !session_.loggedIn(), waitingForTurn_ || session_.pending};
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
          if (!PaddedEnough(*request, size)) {
            ++daemon_.counters_.unpadded;
            return End();
          }
          Answer(*request);
        });
  }

  void Answer(const Message& request) {
    if (request.type() == Type::LoginProof && !session_.pending) {
      // No login is under way here: nothing to judge, no guess to count.
      ++daemon_.counters_.strayProofs;
      Message refusal(Type::Status, request.requestId());
      refusal.AddStatus(protocol::StatusCode::Refused).Add(Tag::Reason, "no login is under way");
      return Send(Outcome(std::move(refusal)));
    }
    if (request.type() == Type::LoginStart) {
      return QueueStart(request);
    }
    Outcome outcome = host_.camera().Handle(request, session_);
    daemon_.counters_.refusedSealed += outcome.refusedSealed ? 1 : 0;
    host_.Count(outcome, remote_);
    if (request.type() == Type::LoginProof) {
      loginStep_ = Clock::now();
    }
    Send(std::move(outcome));
  }

  // A start waits for its turn without the login deadline running; once
  // answered, its proof is due within the deadline. A start the camera asks
  // a puzzle of is answered at once and holds nothing.
  void QueueStart(const Message& request) {
    if (!loginStarts_.Take(remote_)) {
      ++daemon_.counters_.loginStartsIgnored;
      return End();
    }
    auto screening = host_.Screen(request, remote_);
    if (screening.verdict == Verdict::Puzzle) {
      return Send(Outcome(std::move(screening.puzzle)));
    }
    if (screening.verdict == Verdict::Repeat) {
      ++daemon_.counters_.loginStartsIgnored; // an agent never repeats a start on a stream
      return End();
    }
    waitingForTurn_ = true;
    timer_.cancel();
    std::weak_ptr<Connection> weak = shared_from_this();
    host_.QueueStart({remote_,
                      [weak, request]() -> std::optional<Outcome> {
                        auto connection = weak.lock();
                        if (!connection || !connection->open()) {
                          return std::nullopt;
                        }
                        return connection->host_.camera().Handle(request, connection->session_);
                      },
                      [weak](Outcome outcome) {
                        if (auto connection = weak.lock(); connection && connection->open()) {
                          connection->waitingForTurn_ = false;
                          connection->loginStep_ = Clock::now();
                          connection->Send(std::move(outcome));
                        }
                      }});
  }

  void Send(Outcome outcome) {
    auto self = shared_from_this();
    reply_ = protocol::Encode(outcome.reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [this, self, next = std::move(outcome.restartWith)](
                          const asio::error_code& error, size_t) mutable {
                        // A restart is saved before it is answered: it is
                        // carried out whether or not the answer got out.
                        if (next) {
                          host_.Restart(std::move(*next));
                          return;
                        }
                        if (error) {
                          return End();
                        }
                        ReadHeader();
                      });
  }

  // Not logged in: closed when it starts no login within the login deadline
  // of its opening or of its last login's end, or sends no proof within it
  // of its login's start being answered (a start waiting for its turn is
  // not cut). Logged in:
  // closed when idle, and at the end of the session's lifetime whatever it
  // does.
  void ArmDeadline() {
    auto self = shared_from_this();
    const Clock::time_point deadline =
        session_.loggedIn() ? std::min(Clock::now() + kIdleTimeout, opened_ + kSessionLifetime)
                            : std::max(opened_, loginStep_) + daemon_.options_.loginDeadline;
    timer_.expires_at(deadline);
    timer_.async_wait([this, self](const asio::error_code& error) {
      if (!error) {
        ++daemon_.counters_.refusedConnections;
        End();
      }
    });
  }

public:
  void End() {
    Close();
    host_.Forget(shared_from_this());
  }

private:
  Daemon& daemon_;
  Host& host_;
  tcp::socket socket_;
  asio::ip::address remote_;
  asio::steady_timer timer_;
  Clock::time_point opened_;
  Clock::time_point loginStep_{}; // the last login start answered or login end
  bool waitingForTurn_ = false;   // its login start is queued
  admission::SourceBudgets loginStarts_ = LoginAdmission::ConnectionStarts();
  Session session_;
  std::array<char, protocol::kHeaderSize + protocol::kMaxPayload> frame_{};
  std::string reply_;
};

Daemon::Host::Host(Daemon& daemon, StartingCamera start, bool silent)
    : daemon_(daemon), camera_(std::move(start.settings), start.locked),
      silentAddress_(silent ? camera_.settings().address : std::string()), bootTimer_(daemon.io_),
      acceptTimer_(daemon.io_), admission_(daemon.io_, camera_.settings().mac) {
  camera_.SaveWith([this](const CameraSettings& settings) { return Save(settings); });
}

void Daemon::Host::Listen(Clock::time_point retryUntil) {
  const std::string& address = camera_.settings().address;
  if (!daemon_.options_.qzrFace) {
    return; // another face serves the camera
  }
  if (address == silentAddress_) {
    return; // like a camera on a wrong subnet: reachable by MAC only
  }
  const auto ip = text::ParseDottedIpv4(address);
  if (!ip) {
    return;
  }
  asio::error_code error;
  auto acceptor = OpenListener(
      daemon_.io_, tcp::endpoint(asio::ip::address_v4(*ip), daemon_.options_.configPort), error);
  if (RetryWhileAddressMissing(error, retryUntil, bootTimer_,
                               [this, retryUntil] { Listen(retryUntil); })) {
    if (!waitingForAddress_) {
      std::cerr << "qzr-camd: camera " << protocol::ColonNotation(camera_.settings().mac)
                << " waits for its address " << address << " mask " << camera_.settings().mask
                << " to be configured" << std::endl;
      waitingForAddress_ = true;
    }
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
    const asio::ip::address remote = socket.remote_endpoint(ignored).address();
    if (Admit(remote)) {
      auto connection = std::make_shared<Connection>(daemon_, *this, std::move(socket), remote);
      connections_.insert(connection);
      connection->Start();
    } else {
      ++daemon_.counters_.refusedConnections;
      socket.close(ignored);
    }
    Accept();
  });
}

bool Daemon::Host::Admit(const asio::ip::address& source) {
  const std::vector<std::shared_ptr<Connection>> held(connections_.begin(), connections_.end());
  std::vector<HeldSlot> slots;
  for (const auto& connection : held) {
    slots.push_back(connection->Slot());
  }
  const admission::Admission decision = LoginAdmission::Connection(slots, source);
  if (decision.evict) {
    ++daemon_.counters_.refusedConnections;
    held[*decision.evict]->End();
  }
  return decision.admitted;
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
  admission_.Clear();
}

void Daemon::Host::Restart(CameraSettings next) {
  camera_.Adopt(std::move(next));
  booting_ = true;
  Close();
  daemon_.Told(*this, false);
  bootTimer_.expires_after(daemon_.options_.bootDelay);
  bootTimer_.async_wait([this](const asio::error_code& error) {
    if (error) {
      return;
    }
    booting_ = false;
    Listen();
    daemon_.Told(*this, true);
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

void Daemon::Host::Count(const Outcome& outcome, const asio::ip::address& source) {
  if (outcome.login == LoginEnd::Succeeded) {
    admission_.Succeeded(source);
  }
}

void Daemon::Host::PurgeDatagramSessions() {
  const Clock::time_point now = Clock::now();
  const auto expired = [this, now](const DatagramSession& item, bool loggedIn) {
    return loggedIn ? now - item.used > kIdleTimeout || now - item.started > kSessionLifetime
                    : now - item.started > daemon_.options_.loginDeadline;
  };
  std::erase_if(datagramSessions_, [&](const auto& item) { return expired(item.second, true); });
  std::erase_if(pendingLogins_, [&](const auto& item) { return expired(item.second, false); });
}

// The slots of the logins by datagram under way, in the order of their tokens.
std::vector<HeldSlot> Daemon::Host::PendingLoginSlots() const {
  std::vector<HeldSlot> held;
  for (const auto& [key, item] : pendingLogins_) {
    held.push_back({item.source, item.started});
  }
  return held;
}

// A slot for a new login by datagram from source, fairly shared; nothing
// when the source has no room left.
Daemon::Host::DatagramSession* Daemon::Host::NewPendingLogin(Token& token,
                                                             const asio::ip::address& source) {
  const admission::Admission decision = LoginAdmission::PendingLogin(PendingLoginSlots(), source);
  if (!decision.admitted) {
    return nullptr;
  }
  if (decision.evict) {
    pendingLogins_.erase(
        std::next(pendingLogins_.begin(), static_cast<std::ptrdiff_t>(*decision.evict)));
  }
  protocol::auth::RandomBytes(token.data(), token.size());
  DatagramSession& item = pendingLogins_[token];
  item.source = source;
  item.started = item.used = Clock::now();
  return &item;
}

// A start by datagram is queued only within its source's budget and share,
// and when its login would get a slot; the slot is taken when it is answered.
// A start the camera asks a puzzle of is answered at once and holds nothing:
// no slot, no place in the queue.
void Daemon::Host::OnLoginStart(const Message& request, const asio::ip::address& source,
                                const std::function<void(Outcome)>& send) {
  if (!admission_.DatagramStartBudget(source)) {
    ++daemon_.counters_.loginStartsIgnored;
    return;
  }
  auto screening = Screen(request, source);
  if (screening.verdict == Verdict::Puzzle) {
    send(Outcome(std::move(screening.puzzle)));
    return;
  }
  if (screening.verdict == Verdict::Repeat) {
    ++daemon_.counters_
          .loginStartsIgnored; // sent again while its start waits: its answer will come
    return;
  }
  if (!admission_.MayQueueDatagramStart(PendingLoginSlots(), source)) {
    // Neither lost nor spent: the agent's next copy of the start may find room.
    admission_.Release(request);
    ++daemon_.counters_.loginStartsIgnored;
    return;
  }
  // Given up for another's start, it gives its puzzle back as well.
  QueueStart({source,
              [this, request, source]() { return AnswerDatagramStart(request, source); },
              send,
              true,
              {},
              [this, request] { admission_.Release(request); }});
}

std::optional<Outcome> Daemon::Host::AnswerDatagramStart(const Message& request,
                                                         const asio::ip::address& source) {
  Token token{};
  DatagramSession* pending = NewPendingLogin(token, source);
  if (pending == nullptr) {
    admission_.Release(request);
    ++daemon_.counters_.loginStartsIgnored;
    return std::nullopt;
  }
  Outcome outcome = camera_.Handle(request, pending->session);
  if (const std::string* handle = request.Find(Tag::ProofHandle)) {
    pending->proofHandle = *handle;
  }
  if (!pending->session.pending) {
    pendingLogins_.erase(token); // refused: no login under way
  } else {
    outcome.reply.Add(Tag::Session, protocol::FieldBytes(token));
  }
  return outcome;
}

void Daemon::Host::OnDatagram(const Message& request, const asio::ip::address& source,
                              const std::function<void(Outcome)>& send) {
  PurgeDatagramSessions();
  switch (request.type()) {
  case Type::LoginStart:
    OnLoginStart(request, source, send);
    return;
  case Type::LoginProof:
    OnDatagramProof(request, source, send);
    return;
  case Type::Sealed: {
    // Only a message that opens in a session is answered: the agent takes
    // nothing else, and anyone can send a datagram.
    const auto id = FieldArray<16>(request.Find(Tag::Session));
    const auto found = id ? datagramSessions_.find(*id) : datagramSessions_.end();
    if (found == datagramSessions_.end()) {
      ++daemon_.counters_.refusedSealed;
      return;
    }
    Outcome outcome = camera_.Handle(request, found->second.session);
    if (outcome.refusedSealed) {
      ++daemon_.counters_.refusedSealed;
      return;
    }
    found->second.used = Clock::now();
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

// A proof (KE3) by datagram names its login under way by the token its
// challenge carried, and comes from the source that started it. One that
// names no such login is dropped: it costs a lookup and counts as no guess.
void Daemon::Host::OnDatagramProof(const Message& request, const asio::ip::address& source,
                                   const std::function<void(Outcome)>& send) {
  const auto token = FieldArray<16>(request.Find(Tag::Session));
  const auto found = token ? pendingLogins_.find(*token) : pendingLogins_.end();
  if (found == pendingLogins_.end() || found->second.source != source) {
    ++daemon_.counters_.strayProofs;
    return;
  }
  if (found->second.proofHandle &&
      !ProvesHandle(request.Find(Tag::ProofSecret), *found->second.proofHandle)) {
    // Forged with the token of a challenge it saw: the login goes on.
    ++daemon_.counters_.strayProofs;
    return;
  }
  DatagramSession item = std::move(found->second);
  pendingLogins_.erase(found);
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
  Count(outcome, source);
  send(std::move(outcome));
}

Daemon::Daemon(asio::io_context& io, DaemonOptions options, std::vector<StartingCamera> cameras)
    : io_(io), options_(std::move(options)), discovery_(io),
      probeBudgets_(kProbeBurst, kProbesPerSecond, kMaxProbeSources) {
  for (size_t i = 0; i < cameras.size(); ++i) {
    const bool silent =
        std::find(options_.silent.begin(), options_.silent.end(), i) != options_.silent.end();
    hosts_.push_back(std::make_unique<Host>(*this, std::move(cameras[i]), silent));
    byMac_[hosts_.back()->camera().settings().mac] = hosts_.back().get();
  }
}

Daemon::~Daemon() = default;

const CameraSettings& Daemon::Settings(size_t camera) const {
  return hosts_.at(camera)->camera().settings();
}

LoginAdmission& Daemon::Admission(size_t camera) {
  return hosts_.at(camera)->admission();
}

bool Daemon::Booting(size_t camera) const {
  return hosts_.at(camera)->booting();
}

bool Daemon::Save(size_t camera, const CameraSettings& settings) const {
  return hosts_.at(camera)->Save(settings);
}

void Daemon::Adopt(size_t camera, CameraSettings settings) {
  hosts_.at(camera)->camera().Adopt(std::move(settings));
}

void Daemon::Restart(size_t camera, CameraSettings settings) {
  hosts_.at(camera)->Restart(std::move(settings));
}

void Daemon::Told(const Host& host, bool up) {
  if (!restartListener_) {
    return;
  }
  const auto found = std::find_if(hosts_.begin(), hosts_.end(),
                                  [&](const auto& item) { return item.get() == &host; });
  restartListener_(static_cast<size_t>(found - hosts_.begin()), up);
}

void Daemon::Start() {
  if (!options_.qzrFace) {
    return; // another face serves the cameras
  }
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
  if (!PaddedEnough(*request, bytes.size())) {
    ++counters_.unpadded;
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
  host.OnDatagram(*request, arrival.sender.address(),
                  [this, &host, route, mac = *mac, requestSize = bytes.size()](Outcome outcome) {
                    // The MAC tells the asker which camera answered a broadcast.
                    outcome.reply.Add(Tag::Mac, protocol::FieldBytes(mac));
                    const std::string reply = protocol::Encode(outcome.reply);
                    if (outcome.reply.type() == Type::Sealed || reply.size() <= requestSize) {
                      SendDatagram(reply, route);
                    }
                    if (outcome.restartWith) {
                      host.Restart(std::move(*outcome.restartWith));
                    }
                  });
}

// Answers with the records of the cameras from the index the probe names, in
// at most as many bytes as the probe has; "more" (Int2) names the index to
// ask for next.
void Daemon::AnswerProbe(const Message& probe, size_t probeSize, const protocol::Arrival& arrival) {
  if (probeSize < kMinProbeSize || !probeBudgets_.Take(arrival.sender.address())) {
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
