#include "Face.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "Listener.h"
#include "Tls.h"
#include "admission/FairShare.h"
#include "admission/LoginAdmission.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Datagram.h"
#include "device/protocol/MacNotation.h"

namespace qzr::camd::onvif {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// A request must arrive whole this soon after the connection opened or the
// last answer went out; on a connection that has proven no account, the
// next request after an answer must come sooner. The wait for a judgement
// (see Camera::Judge) counts against neither.
constexpr std::chrono::seconds kRequestDeadline{15};
constexpr std::chrono::seconds kUnprovenIdle{5};
// Connections are shared fairly among sources (admission/FairShare.h); when full, the
// oldest one that is idle and has proven no account goes first. When every
// one is busy (waiting for its judgement), the listeners stop accepting until
// one is not: newcomers then wait in the listener's backlog and are taken in
// the order they came, so that an attacker who opens connections again and
// again gets no place before another client.
constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxConnectionsPerSource = 4;
constexpr size_t kMaxConnectionsPerNetwork = 8; // an IPv4 /24
// A new connection is not idle until it has had this long to send its first
// request: one taken from the backlog is not pushed out by the next.
constexpr std::chrono::seconds kFirstRequestGrace{1};
// Probes: answered after a random delay, as WS-Discovery asks, but within
// the first half of its 500 ms window: clients such as onvif-util stop
// listening 500 ms after their probe, and a late draw plus a busy network
// missed them. The last kIdsKept MessageIDs are answered once.
//
// An answer is larger than a small probe, and a probe's source may be
// forged: so that the cameras cannot be used to flood an address, each
// source may have kAnswerBurstBytes of answers per camera at once (three
// answers: one search of ours, or of onvif-util, with room to spare) and
// kAnswerBytesPerSecond per camera a second after that (three answers: an
// answer to each of searches run back to back, which take 0.6 s each). What
// is over the budget is not sent. At most
// kMaxProbeSources sources are kept, the longest unheard pushed out first.
constexpr int kMaxAnswerDelayMs = 250;
constexpr double kAnswerBurstBytes = 4096;
constexpr double kAnswerBytesPerSecond = 4096;
constexpr double kSmallestAnswer = 1024; // below any ProbeMatches
constexpr size_t kMaxProbeSources = 4096;
constexpr size_t kIdsKept = 1024;

// The IPv4 addresses of the interfaces that carry multicast, loopback aside.
std::vector<asio::ip::address_v4> MulticastInterfaces() {
  std::vector<asio::ip::address_v4> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET ||
        (item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0 ||
        (item->ifa_flags & IFF_MULTICAST) == 0) {
      continue;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    found.emplace_back(ntohl(address->sin_addr.s_addr));
  }
  freeifaddrs(list);
  return found;
}

} // namespace

class Face::ConnectionBase {
public:
  explicit ConnectionBase(asio::ip::address remote) : remote_(std::move(remote)) {}
  virtual ~ConnectionBase() = default;
  virtual void Close() = 0;
  virtual bool open() const = 0;
  const asio::ip::address& remote() const { return remote_; }

  // Its slot, as the fair share of connections sees it: one that is idle
  // (past its first request's grace), or holds a wrong guess's answer (the
  // guess was counted when it was judged), and has proven no account goes
  // first.
  admission::HeldSlot Slot() const {
    const bool waitingForFirst = !asked_ && Clock::now() - since_ < kFirstRequestGrace;
    return {remote_, since_, true, (judging_ && !holdingFailure_) || proven_ || waitingForFirst};
  }
  bool Idle() const {
    const admission::HeldSlot slot = Slot();
    return slot.evictable && !slot.busy;
  }

  void Judging() { judging_ = asked_ = true; }
  void HoldingFailure() { holdingFailure_ = true; }
  void Proven() { proven_ = true; }

protected:
  void Answered() {
    judging_ = holdingFailure_ = false;
    since_ = Clock::now();
  }
  bool proven() const { return proven_; }

private:
  asio::ip::address remote_;
  Clock::time_point since_ = Clock::now();
  bool judging_ = false;        // a request read and not yet answered
  bool asked_ = false;          // a request has been read
  bool holdingFailure_ = false; // its answer is a failure, held back
  bool proven_ = false;         // a request on it proved the account
};

// A camera's service options: every camera's, with its own quirks added.
ServiceOptions ServiceOptionsOf(const FaceOptions& options, size_t index) {
  ServiceOptions service = options.service;
  if (const auto own = options.cameraQuirks.find(index); own != options.cameraQuirks.end()) {
    service.quirks |= own->second;
  }
  return service;
}

// One camera's ONVIF face: its device service and listeners, and the door
// through which the service reaches the camera's settings in the daemon.
class Face::Camera : public CameraDoor {
public:
  Camera(Face& face, size_t index)
      : face_(face), index_(index), service_(*this, ServiceOptionsOf(face.options_, index)),
        address_(Settings().address), credential_(protocol::auth::CredentialText(Settings().admin)),
        retryTimer_(face.io_), acceptTimer_(face.io_) {}

  const CameraSettings& Settings() const override { return face_.daemon_.Settings(index_); }
  bool Save(const CameraSettings& next) override { return face_.daemon_.Save(index_, next); }
  void Adopt(const CameraSettings& next) override {
    face_.daemon_.Adopt(index_, next);
    credential_ = protocol::auth::CredentialText(next.admin);
  }
  void Restart(const CameraSettings& next) override { face_.daemon_.Restart(index_, next); }

  bool up() const { return !face_.daemon_.Booting(index_); }
  DeviceService& service() { return service_; }

  discovery::Target Target() const {
    std::vector<std::string> xaddrs = service_.XAddrs();
    if (service_.quirks().Has(Quirk::ManyXAddrs)) {
      // A link-local and an IPv6 address before the usable ones.
      const protocol::Mac& mac = Settings().mac;
      xaddrs.insert(xaddrs.begin(), {"http://169.254." + std::to_string(mac[4]) + "." +
                                         std::to_string(mac[5]) + "/onvif/device_service",
                                     "http://[fe80::2%25eth0]/onvif/device_service"});
    }
    return {discovery::EndpointOf(Settings().mac),
            discovery::ScopesOf(Settings(), face_.options_.scopeMac), std::move(xaddrs),
            metadataVersion_};
  }

  void Listen() { Listen(Clock::now() + kBindRetryLimit); }
  void Close();
  // Back from a restart: a new address is new metadata.
  void CameBack() {
    if (Settings().address != address_) {
      address_ = Settings().address;
      ++metadataVersion_;
    }
    NoteQzrPasswordChange();
    service_.ForgetPending();
    Listen();
  }

  // A password changed through the QZR face is never seen by the camera,
  // which drops the one kept for ONVIF with it (Camera::Restart).
  void NoteQzrPasswordChange() {
    const std::string now = protocol::auth::CredentialText(Settings().admin);
    if (now != credential_ && Settings().onvifPassword.empty()) {
      std::cerr << "qzr-camd: camera " << protocol::ColonNotation(Settings().mac)
                << " had its password changed through the QZR face; its ONVIF face takes no "
                   "login until it is given one again"
                << std::endl;
    }
    credential_ = now;
  }

  bool Admit(const asio::ip::address& remote);
  void Forget(ConnectionBase* connection) {
    std::erase_if(connections_, [&](const auto& item) { return item.get() == connection; });
    MayAccept();
  }
  // A connection may have stopped being busy: the listeners take the next
  // newcomer, if they had stopped.
  void MayAccept();
  // Answers a request; one with credentials is judged in its source's turn
  // (admission/LoginStarts.h), with the QZR face's login starts. The
  // request's bytes are wiped once handled.
  void Judge(std::shared_ptr<http::Request> request, Transport transport,
             std::weak_ptr<ConnectionBase> asker, std::function<void(Reply)> send);

private:
  admission::LoginAdmission& Admission() { return face_.daemon_.Admission(index_); }
  bool HasRoom() const;
  // Sends a judged answer: a wrong guess's when its source may guess again.
  void Deliver(const asio::ip::address& source, std::shared_ptr<Reply> judged,
               const std::weak_ptr<ConnectionBase>& asker, std::function<void(Reply)> send);
  void Listen(Clock::time_point retryUntil);
  // Accepts on the listener in slot until it is closed or replaced.
  template <typename Stream> void Accept(std::unique_ptr<tcp::acceptor>& slot, Transport transport);
  std::unique_ptr<tcp::acceptor> Bind(uint16_t port, asio::error_code& error);

  Face& face_;
  size_t index_;
  DeviceService service_;
  std::string address_;
  std::string credential_; // the QZR face's credential as the ONVIF face last knew it
  uint32_t metadataVersion_ = 1;
  std::unique_ptr<tcp::acceptor> http_;
  std::unique_ptr<tcp::acceptor> https_;
  std::vector<std::shared_ptr<ConnectionBase>> connections_;
  asio::steady_timer retryTimer_;
  asio::steady_timer acceptTimer_; // looks again once new connections' grace is over
  bool waitingForAddress_ = false;
  std::vector<std::function<void()>> paused_; // listeners to accept on again
};

// One HTTP or HTTPS connection: requests in, one answer each, in order.
template <typename Stream>
class Face::Connection : public Face::ConnectionBase,
                         public std::enable_shared_from_this<Connection<Stream>> {
public:
  Connection(Camera& camera, asio::ip::address remote, Stream stream, Transport transport,
             asio::io_context& io)
      : ConnectionBase(std::move(remote)), camera_(camera), stream_(std::move(stream)),
        transport_(transport), deadline_(io) {}
  ~Connection() override {
    Wipe(buffer_);
    OPENSSL_cleanse(chunk_.data(), chunk_.size());
  }

  void Start() {
    ArmDeadline(kRequestDeadline);
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      Read();
    } else {
      auto self = this->shared_from_this();
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [this, self](const asio::error_code& error) {
                                if (error) {
                                  return End();
                                }
                                Read();
                              });
    }
  }

  void Close() override {
    asio::error_code ignored;
    stream_.lowest_layer().close(ignored);
    deadline_.cancel();
  }
  bool open() const override { return stream_.lowest_layer().is_open(); }

private:
  void ArmDeadline(Clock::duration limit) {
    deadline_.expires_after(limit);
    std::weak_ptr<Connection> weak = this->shared_from_this();
    deadline_.async_wait([weak](const asio::error_code& error) {
      if (auto self = weak.lock(); self && !error) {
        self->End();
      }
    });
  }

  void End() {
    Close();
    camera_.Forget(this);
  }

  void Read() {
    const http::Parsed parsed = http::ParseRequest(buffer_);
    if (parsed.state == http::Parsed::State::Refused) {
      return Answer({http::Response{parsed.status, {}, {}, {}}, {}, false}, true);
    }
    if (parsed.state == http::Parsed::State::Complete) {
      Consume(parsed.consumed);
      deadline_.cancel(); // waiting for the judgement is not the client's delay
      Judging();
      const bool close = !parsed.request.keepAlive;
      // Wiped when dropped, whether handled or given up with its turn.
      auto request = std::shared_ptr<http::Request>(new http::Request(std::move(parsed.request)),
                                                    [](http::Request* dropped) {
                                                      Wipe(dropped->body);
                                                      delete dropped;
                                                    });
      request->source = remote().to_string();
      std::weak_ptr<ConnectionBase> weak = this->shared_from_this();
      auto self = this->shared_from_this();
      camera_.Judge(std::move(request), transport_, weak,
                    [this, self, close](Reply reply) { Answer(std::move(reply), close); });
      return;
    }
    auto self = this->shared_from_this();
    stream_.async_read_some(asio::buffer(chunk_),
                            [this, self](const asio::error_code& error, size_t size) {
                              if (error) {
                                return End();
                              }
                              Append(std::string_view(chunk_.data(), size));
                              OPENSSL_cleanse(chunk_.data(), size);
                              Read();
                            });
  }

  void Answer(Reply reply, bool close) {
    if (reply.drop) {
      End();
      if (reply.after) {
        reply.after();
      }
      return;
    }
    auto bytes = std::make_shared<std::string>(http::Serialise(reply.response, close));
    close = close || reply.response.closeAfter;
    auto self = this->shared_from_this();
    asio::async_write(stream_, asio::buffer(*bytes),
                      [this, self, bytes, close,
                       after = std::move(reply.after)](const asio::error_code& error, size_t) {
                        if (after) {
                          after(); // a reboot: the answer has gone out
                        }
                        if (error || close || !stream_.lowest_layer().is_open()) {
                          return End();
                        }
                        Answered();
                        camera_.MayAccept();
                        ArmDeadline(proven() ? Clock::duration(kRequestDeadline) : kUnprovenIdle);
                        Read();
                      });
  }

  // The buffer grows and shrinks without leaving copies of a request (which
  // may carry a password) behind in memory it gave up.
  void Append(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > buffer_.capacity()) {
      std::string larger;
      larger.reserve(std::max(2 * buffer_.capacity(), buffer_.size() + bytes.size()));
      larger = buffer_;
      Wipe(buffer_);
      buffer_.swap(larger);
    }
    buffer_.append(bytes);
  }
  void Consume(size_t size) {
    std::string rest(std::string_view(buffer_).substr(size));
    rest.reserve(buffer_.capacity());
    Wipe(buffer_);
    buffer_.swap(rest);
  }

  Camera& camera_;
  Stream stream_;
  Transport transport_;
  asio::steady_timer deadline_;
  std::string buffer_;
  std::array<char, 4096> chunk_{};
};

void Face::Camera::Close() {
  retryTimer_.cancel();
  asio::error_code ignored;
  for (auto* acceptor : {&http_, &https_}) {
    if (*acceptor) {
      (*acceptor)->close(ignored);
      acceptor->reset();
    }
  }
  auto open = std::move(connections_);
  for (const auto& connection : open) {
    connection->Close();
  }
  paused_.clear();
  acceptTimer_.cancel();
}

bool Face::Camera::HasRoom() const {
  return connections_.size() < kMaxConnections ||
         std::any_of(connections_.begin(), connections_.end(),
                     [](const auto& connection) { return connection->Idle(); });
}

void Face::Camera::MayAccept() {
  if (paused_.empty()) {
    return;
  }
  if (!HasRoom()) {
    acceptTimer_.expires_after(kFirstRequestGrace);
    acceptTimer_.async_wait([this](const asio::error_code& error) {
      if (!error) {
        MayAccept();
      }
    });
    return;
  }
  for (const auto& accept : std::exchange(paused_, {})) {
    accept();
  }
}

std::unique_ptr<tcp::acceptor> Face::Camera::Bind(uint16_t port, asio::error_code& error) {
  const auto address = asio::ip::make_address_v4(Settings().address, error);
  return error ? std::make_unique<tcp::acceptor>(face_.io_)
               : OpenListener(face_.io_, tcp::endpoint(address, port), error);
}

void Face::Camera::Listen(Clock::time_point retryUntil) {
  asio::error_code error;
  auto http = Bind(face_.options_.service.httpPort, error);
  std::unique_ptr<tcp::acceptor> https;
  if (!error && face_.tls_) {
    https = Bind(face_.options_.service.httpsPort, error);
  }
  if (RetryWhileAddressMissing(error, retryUntil, retryTimer_,
                               [this, retryUntil] { Listen(retryUntil); })) {
    waitingForAddress_ = true;
    return;
  }
  waitingForAddress_ = false;
  if (error) {
    std::cerr << "qzr-camd: camera " << protocol::ColonNotation(Settings().mac)
              << " cannot serve ONVIF on " << Settings().address << ": " << error.message()
              << std::endl;
    return;
  }
  http_ = std::move(http);
  Accept<tcp::socket>(http_, Transport::Http);
  if (https) {
    https_ = std::move(https);
    Accept<asio::ssl::stream<tcp::socket>>(https_, Transport::Https);
  }
}

template <typename Stream>
void Face::Camera::Accept(std::unique_ptr<tcp::acceptor>& slot, Transport transport) {
  tcp::acceptor* listening = slot.get();
  if (!HasRoom()) {
    paused_.push_back([this, &slot, listening, transport] {
      if (slot.get() == listening) {
        Accept<Stream>(slot, transport);
      }
    });
    return MayAccept(); // looks again after the grace of the newest
  }
  listening->async_accept([this, &slot, listening, transport](const asio::error_code& error,
                                                              tcp::socket socket) {
    if (error == asio::error::operation_aborted || slot.get() != listening) {
      return; // closed for a restart
    }
    if (error) {
      // Out of descriptors, say: try again in a moment rather than never.
      auto timer = std::make_shared<asio::steady_timer>(face_.io_, kAcceptRetry);
      timer->async_wait([this, &slot, listening, transport, timer](const asio::error_code& waited) {
        if (!waited && slot.get() == listening) {
          Accept<Stream>(slot, transport);
        }
      });
      return;
    }
    asio::error_code ignored;
    const asio::ip::address remote = socket.remote_endpoint(ignored).address();
    if (Admit(remote)) {
      std::shared_ptr<Connection<Stream>> connection;
      if constexpr (std::is_same_v<Stream, tcp::socket>) {
        connection = std::make_shared<Connection<Stream>>(*this, remote, std::move(socket),
                                                          transport, face_.io_);
      } else {
        connection = std::make_shared<Connection<Stream>>(
            *this, remote, Stream(std::move(socket), *face_.tls_), transport, face_.io_);
      }
      connections_.push_back(connection);
      connection->Start();
    } else {
      ++face_.counters_.refusedConnections;
      socket.close(ignored);
    }
    Accept<Stream>(slot, transport);
  });
}

bool Face::Camera::Admit(const asio::ip::address& remote) {
  const std::vector<std::shared_ptr<ConnectionBase>> held = connections_;
  std::vector<admission::HeldSlot> slots;
  for (const auto& connection : held) {
    slots.push_back(connection->Slot());
  }
  const admission::Admission decision = admission::AdmitConnection(
      slots, remote, kMaxConnections, kMaxConnectionsPerSource, kMaxConnectionsPerNetwork);
  if (decision.evict) {
    ++face_.counters_.refusedConnections;
    held[*decision.evict]->Close();
    Forget(held[*decision.evict].get());
  }
  return decision.admitted;
}

void Face::Camera::Judge(std::shared_ptr<http::Request> request, Transport transport,
                         std::weak_ptr<ConnectionBase> asker, std::function<void(Reply)> send) {
  const auto connection = asker.lock();
  if (!connection || !connection->open()) {
    return Wipe(request->body);
  }
  if (!DeviceService::CarriesCredentials(*request)) {
    Reply reply = service_.Handle(*request, transport);
    Wipe(request->body);
    return send(std::move(reply));
  }
  const asio::ip::address source = connection->remote();
  auto judged = std::make_shared<Reply>();
  // Each judgement that tests a password is a guess, as an answered login
  // start is: it takes the source's turn and counts as its failure until a
  // proof is accepted.
  const auto judge = [this, request, transport, asker, judged]() -> std::optional<Outcome> {
    const auto connection = asker.lock();
    if (!connection || !connection->open()) {
      Wipe(request->body);
      return std::nullopt; // gone before its turn: it costs its source nothing
    }
    *judged = service_.Handle(*request, transport);
    Wipe(request->body);
    Outcome turn;
    turn.login = judged->guessFailed || judged->proofAccepted ? LoginEnd::Offered : LoginEnd::None;
    return turn;
  };
  Admission().Queue(
      {source, judge, [this, source, judged, asker, send = std::move(send)](Outcome) mutable {
         Deliver(source, judged, asker, std::move(send));
       }});
}

void Face::Camera::Deliver(const asio::ip::address& source, std::shared_ptr<Reply> judged,
                           const std::weak_ptr<ConnectionBase>& asker,
                           std::function<void(Reply)> send) {
  const auto connection = asker.lock();
  if (!connection) {
    return;
  }
  if (judged->proofAccepted) {
    connection->Proven();
    Admission().Succeeded(source);
  }
  if (!judged->guessFailed) {
    return send(std::move(*judged));
  }
  connection->HoldingFailure();
  MayAccept();
  auto timer = std::make_shared<asio::steady_timer>(face_.io_, Admission().ReadyAt(source));
  timer->async_wait([timer, asker, judged, send = std::move(send)](const asio::error_code& error) {
    if (!error && asker.lock()) {
      send(std::move(*judged));
    }
  });
}

Face::Face(asio::io_context& io, Daemon& daemon, FaceOptions options)
    : io_(io), daemon_(daemon), options_(std::move(options)), socket_(io),
      answerBytes_(kAnswerBurstBytes * static_cast<double>(daemon.cameraCount()),
                   kAnswerBytesPerSecond * static_cast<double>(daemon.cameraCount()),
                   kMaxProbeSources) {
  sequence_.instanceId =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
}

Face::~Face() = default;

void Face::Start() {
  if (options_.service.httpsPort != 0) {
    std::string error;
    tls_ = MakeTlsContext(options_.stateDir, error);
    if (!tls_) {
      throw std::runtime_error(error);
    }
  }
  const udp::endpoint endpoint(asio::ip::make_address(options_.discoveryAddress),
                               options_.discoveryPort);
  socket_.open(endpoint.protocol());
  socket_.set_option(udp::socket::reuse_address(true));
  socket_.set_option(asio::socket_base::send_buffer_size(4 << 20));
  socket_.bind(endpoint);
  if (endpoint.address().is_unspecified()) {
    const auto group = asio::ip::make_address_v4(discovery::kGroup);
    socket_.set_option(asio::ip::multicast::hops(1));
    for (const auto& address : MulticastInterfaces()) {
      asio::error_code error;
      socket_.set_option(asio::ip::multicast::join_group(group, address), error);
      if (!error) {
        interfaces_.push_back(address);
      }
    }
  }
  for (size_t i = 0; i < daemon_.cameraCount(); ++i) {
    cameras_.push_back(std::make_unique<Camera>(*this, i));
  }
  daemon_.OnRestart([this](size_t camera, bool up) { OnRestart(camera, up); });
  for (const auto& camera : cameras_) {
    camera->Listen();
    if (camera->up()) {
      Announce(discovery::HelloMessage(camera->Target(), sequence_));
    }
  }
  Receive();
}

void Face::Stop() {
  for (const auto& camera : cameras_) {
    if (camera->up()) {
      Announce(discovery::ByeMessage(camera->Target(), sequence_));
    }
    camera->Close();
  }
  asio::error_code ignored;
  socket_.close(ignored);
}

void Face::OnRestart(size_t index, bool up) {
  Camera& camera = *cameras_.at(index);
  if (up) {
    camera.CameBack();
    Announce(discovery::HelloMessage(camera.Target(), sequence_));
  } else {
    camera.Close();
    Announce(discovery::ByeMessage(camera.Target(), sequence_));
  }
}

// Hello and Bye go to the multicast group out of every interface on a
// segment, and to the configured listener on loopback runs.
void Face::Announce(const std::string& message) {
  asio::error_code ignored;
  if (!interfaces_.empty()) {
    const udp::endpoint group(asio::ip::make_address_v4(discovery::kGroup), discovery::kPort);
    for (const auto& address : interfaces_) {
      socket_.set_option(asio::ip::multicast::outbound_interface(address), ignored);
      socket_.send_to(asio::buffer(message), group, 0, ignored);
    }
  } else if (options_.announceTo) {
    socket_.send_to(asio::buffer(message), *options_.announceTo, 0, ignored);
  }
}

void Face::Receive() {
  socket_.async_receive_from(asio::buffer(buffer_), sender_,
                             [this](const asio::error_code& error, size_t size) {
                               if (error == asio::error::operation_aborted) {
                                 return;
                               }
                               if (!error) {
                                 OnDatagram(std::string_view(buffer_.data(), size), sender_);
                               }
                               Receive();
                             });
}

void Face::OnDatagram(std::string_view bytes, const udp::endpoint& sender) {
  if (cameras_.empty() || daemon_.Drop()) {
    return;
  }
  const auto probe = discovery::ReadProbe(bytes);
  if (!probe) {
    ++counters_.malformed;
    return;
  }
  if (!probe->typesMatch || !FirstTime(probe->messageId)) {
    ++counters_.probesIgnored;
    return;
  }
  // Each probe is answered first by the next camera in turn, so that a
  // budget that runs short leaves out a different camera each time.
  const size_t first = firstToAnswer_++ % cameras_.size();
  bool answered = false;
  for (size_t turn = 0; turn < cameras_.size(); ++turn) {
    Camera& camera = *cameras_[(first + turn) % cameras_.size()];
    if (!camera.up()) {
      continue;
    }
    if (camera.service().quirks().Has(Quirk::StrictProbe) && !probe->strictShape) {
      continue; // it answers one shape of probe only
    }
    if (answerBytes_.Left(sender.address()) < kSmallestAnswer) {
      ++counters_.answersWithheld; // not even made: a flood costs no more
      continue;
    }
    const auto target = camera.Target();
    if (!discovery::Wants(*probe, target.scopes)) {
      continue; // it asked for another camera's scope
    }
    auto message = std::make_shared<std::string>(discovery::ProbeMatchesMessage(
        target, probe->messageId, sequence_, camera.service().quirks().Has(Quirk::LooseMatches)));
    if (!answerBytes_.Spend(sender.address(), static_cast<double>(message->size()))) {
      ++counters_.answersWithheld;
      continue;
    }
    answered = true;
    SendLater(std::move(message), sender, camera.Settings().address);
  }
  ++(answered ? counters_.probesAnswered : counters_.probesIgnored);
}

// Sends an answer after a random delay within kMaxAnswerDelayMs, from the
// camera's own address when this computer has it (an asker takes a camera's
// service addresses only from the camera itself).
void Face::SendLater(std::shared_ptr<std::string> message, const udp::endpoint& to,
                     const std::string& from) {
  std::uniform_int_distribution<int> delay(0, kMaxAnswerDelayMs);
  auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delay(random_)));
  asio::error_code invalid;
  const auto source = asio::ip::make_address_v4(from, invalid);
  timer->async_wait([this, timer, message, to, source](const asio::error_code& error) {
    if (error || !socket_.is_open() || daemon_.Drop()) {
      return;
    }
    if (to.address().is_v4() && protocol::SendDatagram(socket_, *message, {to, 0, source})) {
      return;
    }
    asio::error_code ignored;
    socket_.send_to(asio::buffer(*message), to, 0, ignored); // from wherever the kernel sends
  });
}

bool Face::FirstTime(const std::string& messageId) {
  if (!seenIds_.insert(messageId).second) {
    return false;
  }
  seenOrder_.push_back(messageId);
  if (seenOrder_.size() > kIdsKept) {
    seenIds_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  return true;
}

} // namespace qzr::camd::onvif
