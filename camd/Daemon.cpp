#include "Daemon.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <set>

namespace qzr::camd {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using protocol::Message;
using protocol::Tag;
using protocol::Type;

// Failed logins are answered late: the first after kFirstLoginDelay, each
// further one in a row twice as late, up to kMaxLoginDelay.
constexpr std::chrono::milliseconds kFirstLoginDelay{200};
constexpr std::chrono::milliseconds kMaxLoginDelay{3200};
// A connection with nothing to say for this long is closed.
constexpr std::chrono::seconds kIdleTimeout{120};
// Datagram sessions kept per camera; the oldest goes first.
constexpr size_t kMaxDatagramSessions = 32;
// A camera whose address is not configured on the machine yet (the system
// sets it while the camera boots) tries again this often, for this long.
constexpr std::chrono::milliseconds kBindRetryInterval{250};
constexpr std::chrono::seconds kBindRetryLimit{120};

using Token = std::array<uint8_t, 16>;

std::string TokenBytes(const Token& token) {
  return {reinterpret_cast<const char*>(token.data()), token.size()};
}

} // namespace

// One camera on the network: its listener, its connections, its sessions by
// datagram, and its restarts.
class Daemon::Host {
public:
  Host(Daemon& daemon, CameraSettings settings, bool silent)
      : daemon_(daemon), camera_(std::move(settings)),
        silentAddress_(silent ? camera_.settings().address : std::string()),
        bootTimer_(daemon.io_) {}

  Camera& camera() { return camera_; }
  const Camera& camera() const { return camera_; }
  bool booting() const { return booting_; }

  // Listens at the camera's address; while that address is not configured on
  // the machine, tries again until the retry limit.
  void Listen() { Listen(std::chrono::steady_clock::now() + kBindRetryLimit); }
  void Close();
  void Restart(const Session& session);
  std::chrono::milliseconds LoginDelay(bool failed) {
    if (!failed) {
      failures_ = 0;
      return std::chrono::milliseconds(0);
    }
    const auto delay = std::min(kMaxLoginDelay, kFirstLoginDelay * (1 << std::min(failures_, 8)));
    ++failures_;
    return delay;
  }
  Session& DatagramSession(const std::string* token, Token& used);
  void Forget(const std::shared_ptr<Connection>& connection) { connections_.erase(connection); }

private:
  void Listen(std::chrono::steady_clock::time_point retryUntil);
  void Accept();
  void Persist();

  Daemon& daemon_;
  Camera camera_;
  std::string silentAddress_;
  bool booting_ = false;
  bool waitingForAddress_ = false;
  int failures_ = 0;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::set<std::shared_ptr<Connection>> connections_;
  std::map<Token, Session> datagramSessions_;
  std::vector<Token> sessionOrder_;
  asio::steady_timer bootTimer_;
};

// One configuration connection: frames in, one answer out per frame.
class Daemon::Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(Daemon& daemon, Host& host, tcp::socket socket)
      : daemon_(daemon), host_(host), socket_(std::move(socket)), timer_(daemon.io_) {}

  void Start() { ReadHeader(); }
  void Close() {
    asio::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
  }

private:
  void ReadHeader() {
    auto self = shared_from_this();
    ArmIdleTimer();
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
    Outcome outcome = host_.camera().Handle(request, session_);
    const auto delay = request.type() == Type::LoginProof ? host_.LoginDelay(outcome.failedLogin)
                                                          : std::chrono::milliseconds(0);
    reply_ = protocol::Encode(outcome.reply);
    const bool restart = outcome.restart;
    timer_.expires_after(delay);
    timer_.async_wait([this, self, restart](const asio::error_code& error) {
      if (error == asio::error::operation_aborted && !socket_.is_open()) {
        return;
      }
      asio::async_write(socket_, asio::buffer(reply_),
                        [this, self, restart](const asio::error_code& writeError, size_t) {
                          if (writeError) {
                            return End();
                          }
                          if (restart) {
                            host_.Restart(session_);
                            return;
                          }
                          ReadHeader();
                        });
    });
  }

  void ArmIdleTimer() {
    auto self = shared_from_this();
    timer_.expires_after(kIdleTimeout);
    timer_.async_wait([this, self](const asio::error_code& error) {
      if (!error) {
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
  Session session_;
  std::array<char, protocol::kHeaderSize + protocol::kMaxPayload> frame_{};
  std::string reply_;
};

void Daemon::Host::Listen(std::chrono::steady_clock::time_point retryUntil) {
  const std::string& address = camera_.settings().address;
  if (address == silentAddress_) {
    return; // like a camera on a wrong subnet: reachable by MAC only
  }
  asio::error_code error;
  const auto ip = asio::ip::make_address_v4(address, error);
  if (error) {
    return;
  }
  auto acceptor = std::make_unique<tcp::acceptor>(daemon_.io_);
  const tcp::endpoint endpoint(ip, daemon_.options_.configPort);
  acceptor->open(endpoint.protocol(), error);
  if (!error) {
    acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    acceptor->bind(endpoint, error);
  }
  if (!error) {
    acceptor->listen(asio::socket_base::max_listen_connections, error);
  }
  if (error.value() == EADDRNOTAVAIL && std::chrono::steady_clock::now() < retryUntil) {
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
    if (error) {
      return; // closed for a restart
    }
    auto connection = std::make_shared<Connection>(daemon_, *this, std::move(socket));
    connections_.insert(connection);
    connection->Start();
    Accept();
  });
}

void Daemon::Host::Close() {
  bootTimer_.cancel();
  if (acceptor_) {
    asio::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  for (const auto& connection : connections_) {
    connection->Close();
  }
  connections_.clear();
  datagramSessions_.clear();
  sessionOrder_.clear();
}

void Daemon::Host::Restart(const Session& session) {
  camera_.ApplyStaged(session);
  Persist();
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

void Daemon::Host::Persist() {
  if (daemon_.options_.stateDir.empty()) {
    return;
  }
  const std::string path =
      daemon_.options_.stateDir + "/" + protocol::ColonNotation(camera_.settings().mac) + ".conf";
  if (!WriteFileAtomically(path, SettingsText(camera_.settings()))) {
    std::cerr << "qzr-camd: cannot save the settings of camera "
              << protocol::ColonNotation(camera_.settings().mac) << " to " << path << "\n";
  }
}

Session& Daemon::Host::DatagramSession(const std::string* token, Token& used) {
  if (token != nullptr && token->size() == used.size()) {
    std::copy(token->begin(), token->end(), used.begin());
    if (const auto found = datagramSessions_.find(used); found != datagramSessions_.end()) {
      return found->second;
    }
  }
  protocol::auth::RandomBytes(used.data(), used.size());
  if (sessionOrder_.size() >= kMaxDatagramSessions) {
    datagramSessions_.erase(sessionOrder_.front());
    sessionOrder_.erase(sessionOrder_.begin());
  }
  sessionOrder_.push_back(used);
  return datagramSessions_[used];
}

Daemon::Daemon(asio::io_context& io, DaemonOptions options, std::vector<CameraSettings> cameras)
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
    AnswerProbe(*request, arrival);
    return;
  }
  // Everything else is a request to one camera by its MAC (the repair path).
  const std::string* macBytes = request->Find(Tag::Mac);
  protocol::Mac mac{};
  if (macBytes == nullptr || macBytes->size() != mac.size()) {
    ++counters_.malformed;
    return;
  }
  std::copy(macBytes->begin(), macBytes->end(), mac.begin());
  const auto found = byMac_.find(mac);
  if (found == byMac_.end() || found->second->booting()) {
    return;
  }
  Host& host = *found->second;
  Token token{};
  Session& session = host.DatagramSession(request->Find(Tag::Session), token);
  Outcome outcome = host.camera().Handle(*request, session);
  // The MAC tells the asker which camera answered a broadcast.
  outcome.reply.Add(Tag::Mac, *macBytes).Add(Tag::Session, TokenBytes(token));
  const auto delay = request->type() == Type::LoginProof ? host.LoginDelay(outcome.failedLogin)
                                                         : std::chrono::milliseconds(0);
  const protocol::Route route = AnswerRouteOf(host, arrival);
  if (outcome.restart) {
    const Session applied = session;
    SendDatagram(protocol::Encode(outcome.reply), route);
    host.Restart(applied);
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(io_, delay);
  timer->async_wait([this, timer, reply = protocol::Encode(outcome.reply),
                     route](const asio::error_code&) { SendDatagram(reply, route); });
}

void Daemon::AnswerProbe(const Message& probe, const protocol::Arrival& arrival) {
  // Cameras that answer the same way are packed into as few replies as fit.
  struct Pending {
    protocol::Route route;
    Message reply;
    size_t payload = 0;
  };
  std::vector<Pending> pending;
  for (const auto& host : hosts_) {
    if (host->booting()) {
      continue;
    }
    const protocol::Route route = AnswerRouteOf(*host, arrival);
    auto batch = std::find_if(pending.begin(), pending.end(),
                              [&](const Pending& item) { return item.route == route; });
    if (batch == pending.end()) {
      batch = pending.insert(pending.end(),
                             {route, Message(Type::DiscoverReply, probe.requestId()), 0});
    }
    std::string record = host->camera().DiscoveryRecord();
    if (batch->payload + record.size() + 3 > protocol::kMaxPayload) {
      SendDatagram(protocol::Encode(batch->reply), route);
      batch->reply = Message(Type::DiscoverReply, probe.requestId());
      batch->payload = 0;
    }
    batch->payload += record.size() + 3;
    batch->reply.Add(Tag::Camera, record);
  }
  for (const Pending& batch : pending) {
    if (batch.payload > 0) {
      SendDatagram(protocol::Encode(batch.reply), batch.route);
    }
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
