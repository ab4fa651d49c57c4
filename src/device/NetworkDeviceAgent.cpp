#include "device/NetworkDeviceAgent.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>

#include "device/protocol/Auth.h"
#include "device/protocol/Datagram.h"
#include "device/protocol/MacNotation.h"
#include "text/Utf.h"

namespace qzr::device {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using protocol::Message;
using protocol::StatusCode;
using protocol::Tag;
using protocol::Type;
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxDatagram = protocol::kHeaderSize + protocol::kMaxPayload;

std::u16string U16(std::string_view text) {
  return text::FromUtf8(text);
}
std::string U8(std::u16string_view text) {
  return text::ToUtf8(text);
}

asio::ip::address_v4 Ipv4(const std::string& bytes) {
  asio::ip::address_v4::bytes_type raw{};
  std::memcpy(raw.data(), bytes.data(), std::min(bytes.size(), raw.size()));
  return asio::ip::address_v4(raw);
}

// Runs io until done is set or the deadline passes; then cancel() stops what
// is still pending and its handlers run to completion.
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

std::optional<FoundCamera> ParseCamera(std::string_view record) {
  const auto fields = protocol::DecodeFields(record);
  if (!fields) {
    return std::nullopt;
  }
  Message message;
  for (const auto& field : *fields) {
    message.Add(field.tag, field.value);
  }
  const std::string* mac = message.Find(Tag::Mac);
  const std::string* ip = message.Find(Tag::Ip);
  const std::string* mask = message.Find(Tag::Mask);
  const std::string* gateway = message.Find(Tag::Gateway);
  const auto type = message.I32(Tag::DeviceType);
  if (mac == nullptr || ip == nullptr || mask == nullptr || gateway == nullptr || !type) {
    return std::nullopt;
  }
  FoundCamera camera;
  std::memcpy(camera.mac.data(), mac->data(), camera.mac.size());
  camera.address = Ipv4(*ip);
  camera.mask = Ipv4(*mask);
  camera.gateway = Ipv4(*gateway);
  const std::string* text = message.Find(Tag::Text);
  camera.text = text != nullptr ? *text : std::string();
  camera.deviceType = *type;
  return camera;
}

// A socket for probes and the repair path: any local port, broadcasts
// allowed, arrival interfaces reported.
bool OpenDatagramSocket(udp::socket& socket) {
  asio::error_code error;
  socket.open(udp::v4(), error);
  if (!error) {
    socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), error);
    socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), error);
  }
  if (!error) {
    error = protocol::PrepareForSegment(socket);
  }
  return !error;
}

// Calls take for every datagram that arrives on the socket until the socket
// is closed or take returns false.
void TakeEachDatagram(udp::socket& socket, std::span<char> buffer,
                      const std::function<bool(const protocol::Arrival&)>& take) {
  socket.async_wait(udp::socket::wait_read, [&socket, buffer, take](const asio::error_code& error) {
    if (error) {
      return; // closed or cancelled
    }
    while (const auto arrival = protocol::TakeDatagram(socket, buffer)) {
      if (!take(*arrival)) {
        return;
      }
    }
    TakeEachDatagram(socket, buffer, take);
  });
}

std::u16string RefusalText(StatusCode status, std::u16string_view what) {
  switch (status) {
  case StatusCode::NotLoggedIn:
    return u"The camera refused " + std::u16string(what) + u": no administrator is logged in.";
  case StatusCode::UnknownName:
    return u"The camera does not know " + std::u16string(what) + u".";
  case StatusCode::WrongType:
    return u"The camera refused " + std::u16string(what) + u": wrong kind of value.";
  case StatusCode::InvalidValue:
    return u"The camera refused the value of " + std::u16string(what) + u".";
  default:
    return u"The camera refused " + std::u16string(what) + u".";
  }
}

} // namespace

NetworkDeviceAgent::NetworkDeviceAgent(std::vector<DiscoveryTarget> targets,
                                       std::shared_ptr<InterfacesHeardOn> heardOn)
    : targets_(std::move(targets)),
      heardOn_(heardOn ? std::move(heardOn) : std::make_shared<InterfacesHeardOn>()) {
  protocol::auth::Initialise();
  protocol::auth::RandomBytes(reinterpret_cast<uint8_t*>(&requestId_), sizeof requestId_);
}

NetworkDeviceAgent::~NetworkDeviceAgent() {
  Disconnect();
}

void NetworkDeviceAgent::Search() {
  std::map<protocol::Mac, FoundCamera> cameras;
  udp::socket socket(io_);
  if (!OpenDatagramSocket(socket)) {
    return;
  }
  const uint32_t id = NextRequestId();
  const std::string probe = protocol::Encode(Message(Type::DiscoverProbe, id));

  std::array<char, kMaxDatagram> buffer{};
  const Clock::time_point start = Clock::now();
  Clock::time_point lastNew = start;
  // A camera heard on several interfaces is listed once, with the first.
  TakeEachDatagram(socket, buffer, [&](const protocol::Arrival& arrival) {
    const auto reply = protocol::Decode(std::string_view(buffer.data(), arrival.size));
    if (reply && reply->type() == Type::DiscoverReply && reply->requestId() == id) {
      for (const std::string* record : reply->FindAll(Tag::Camera)) {
        if (auto camera = ParseCamera(*record); camera && !cameras.count(camera->mac)) {
          camera->interfaceIndex = arrival.interfaceIndex;
          cameras.emplace(camera->mac, std::move(*camera));
          lastNew = Clock::now();
        }
      }
    }
    return true;
  });

  // Probes go out several times so that lost datagrams cost nothing; the
  // search ends once the last probe's replies have stopped coming.
  const std::vector<protocol::Route> routes = ProbeRoutes();
  size_t probes = 0;
  const size_t probeCount = std::size(kProbeTimes);
  io_.restart();
  while (true) {
    const Clock::time_point now = Clock::now();
    while (probes < probeCount && now >= start + kProbeTimes[probes]) {
      for (const protocol::Route& route : routes) {
        protocol::SendDatagram(socket, probe, route);
      }
      ++probes;
    }
    const Clock::time_point limit = start + kSearchLimit;
    Clock::time_point wake = limit;
    if (probes < probeCount) {
      wake = std::min(wake, start + kProbeTimes[probes]);
    } else {
      const auto quietSince = std::max(lastNew, start + kProbeTimes[probeCount - 1]);
      if (now >= quietSince + kSearchQuietPeriod) {
        break;
      }
      wake = std::min(wake, quietSince + kSearchQuietPeriod);
    }
    if (now >= limit) {
      break;
    }
    io_.run_one_until(wake);
  }
  asio::error_code ignored;
  socket.close(ignored);
  io_.restart();
  io_.run();

  found_.clear();
  for (auto& [mac, camera] : cameras) {
    (*heardOn_)[mac] = camera.interfaceIndex;
    found_.push_back(std::move(camera));
  }
  // Stable order: by address, then by MAC.
  std::sort(found_.begin(), found_.end(), [](const FoundCamera& a, const FoundCamera& b) {
    return a.address.to_uint() != b.address.to_uint() ? a.address.to_uint() < b.address.to_uint()
                                                      : a.mac < b.mac;
  });
  index_ = 0;
}

std::vector<protocol::Route> NetworkDeviceAgent::ProbeRoutes() const {
  std::vector<protocol::Route> routes;
  for (const DiscoveryTarget& target : targets_) {
    // An interface with several addresses is probed once.
    const bool known = std::any_of(routes.begin(), routes.end(), [&](const protocol::Route& route) {
      return route.to == target.route.to && route.interfaceIndex == target.route.interfaceIndex;
    });
    if (!known) {
      routes.push_back(target.route);
    }
  }
  return routes;
}

std::vector<protocol::Route> NetworkDeviceAgent::RoutesTo(const protocol::Mac& mac) const {
  if (const auto heard = heardOn_->find(mac); heard != heardOn_->end()) {
    for (const DiscoveryTarget& target : targets_) {
      if (target.route.interfaceIndex != 0 && target.route.interfaceIndex == heard->second) {
        return {target.route};
      }
    }
  }
  return ProbeRoutes();
}

int32_t NetworkDeviceAgent::DeviceCount() {
  return static_cast<int32_t>(found_.size());
}

void NetworkDeviceAgent::DeviceIndex(int32_t index) {
  index_ = index;
}

const FoundCamera* NetworkDeviceAgent::Selected() const {
  if (index_ < 0 || static_cast<size_t>(index_) >= found_.size()) {
    return nullptr;
  }
  return &found_[static_cast<size_t>(index_)];
}

std::u16string NetworkDeviceAgent::DeviceMac() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(protocol::AgentNotation(camera->mac)) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceIp() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->address.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceSubnetMask() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->mask.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceGateway() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->gateway.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceText() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->text) : std::u16string();
}

void NetworkDeviceAgent::ModeFlag(int32_t) {}

void NetworkDeviceAgent::TargetIp(std::u16string_view address) {
  targetIp_ = U8(address);
}

std::u16string NetworkDeviceAgent::TargetMac() {
  return targetMac_ ? U16(protocol::AgentNotation(*targetMac_)) : std::u16string();
}

void NetworkDeviceAgent::TargetMac(std::u16string_view mac) {
  const auto parsed = protocol::ParseAgentNotation(U8(mac));
  if (parsed != targetMac_) {
    datagramSession_.clear();
  }
  targetMac_ = parsed;
}

void NetworkDeviceAgent::TargetPort(int32_t port) {
  targetPort_ = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : protocol::kConfigPort;
}

bool NetworkDeviceAgent::InsideSearchedNetworks(std::u16string_view address) {
  asio::error_code error;
  const auto parsed = asio::ip::make_address_v4(U8(address), error);
  return !error && Searches(parsed);
}

bool NetworkDeviceAgent::Searches(const asio::ip::address_v4& address) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](const DiscoveryTarget& target) {
    return target.network.hosts().find(address) != target.network.hosts().end() ||
           target.network.network() == address || target.network.broadcast() == address;
  });
}

int32_t NetworkDeviceAgent::Connect() {
  asio::error_code error;
  const auto address = asio::ip::make_address_v4(targetIp_, error);
  if (error || !Searches(address)) {
    Disconnect();
    return kConnectFailed;
  }
  const std::string target = targetIp_ + ":" + std::to_string(targetPort_);
  if (stream_ && streamTarget_ == target &&
      ExchangeStream(Message(Type::LoginStateRequest, NextRequestId()), kRequestTimeout)) {
    return kConnected; // still connected: the camera answers on it
  }
  Disconnect();
  auto socket = std::make_unique<tcp::socket>(io_);
  bool done = false;
  asio::error_code result;
  socket->async_connect(tcp::endpoint(address, targetPort_), [&](const asio::error_code& e) {
    result = e;
    done = true;
  });
  RunUntil(io_, done, Clock::now() + kConnectTimeout, [&] { socket->close(error); });
  if (!done || result) {
    return kConnectFailed;
  }
  socket->set_option(tcp::no_delay(true), error);
  stream_ = std::move(socket);
  streamTarget_ = target;
  datagramSession_.clear();
  return kConnected;
}

void NetworkDeviceAgent::Disconnect() {
  if (stream_) {
    asio::error_code ignored;
    stream_->close(ignored);
    stream_.reset();
  }
  streamTarget_.clear();
}

std::optional<Message> NetworkDeviceAgent::Exchange(Message request,
                                                    std::chrono::milliseconds timeout, bool retry) {
  std::optional<Message> reply;
  if (stream_) {
    reply = ExchangeStream(request, timeout);
    if (!reply) {
      Disconnect();
    }
  } else if (targetMac_) {
    reply = ExchangeDatagram(std::move(request), timeout, retry);
  } else {
    lastOutcome_ = CallOutcome::NoAnswer;
    lastRefusal_ = u"No camera is connected.";
    return std::nullopt;
  }
  lastOutcome_ = reply ? CallOutcome::Answered : CallOutcome::NoAnswer;
  if (!reply) {
    lastRefusal_ = u"The camera did not answer.";
  }
  return reply;
}

std::optional<Message> NetworkDeviceAgent::ExchangeStream(const Message& request,
                                                          std::chrono::milliseconds timeout) {
  const std::string bytes = protocol::Encode(request);
  std::array<char, kMaxDatagram> frame{};
  bool done = false;
  std::optional<Message> reply;
  asio::async_write(*stream_, asio::buffer(bytes), [&](const asio::error_code& error, size_t) {
    if (error) {
      done = true;
      return;
    }
    asio::async_read(
        *stream_, asio::buffer(frame.data(), protocol::kHeaderSize),
        [&](const asio::error_code& headerError, size_t) {
          const auto size =
              headerError
                  ? std::nullopt
                  : protocol::FrameSize(std::string_view(frame.data(), protocol::kHeaderSize));
          if (!size) {
            done = true;
            return;
          }
          asio::async_read(
              *stream_,
              asio::buffer(frame.data() + protocol::kHeaderSize, *size - protocol::kHeaderSize),
              [&, size](const asio::error_code& bodyError, size_t) {
                if (!bodyError) {
                  reply = protocol::Decode(std::string_view(frame.data(), *size));
                }
                done = true;
              });
        });
  });
  asio::error_code ignored;
  RunUntil(io_, done, Clock::now() + timeout, [&] { stream_->close(ignored); });
  if (reply && reply->requestId() != request.requestId()) {
    return std::nullopt;
  }
  return reply;
}

std::optional<Message> NetworkDeviceAgent::ExchangeDatagram(Message request,
                                                            std::chrono::milliseconds timeout,
                                                            bool retry) {
  const protocol::Mac mac = *targetMac_;
  const std::string macBytes(reinterpret_cast<const char*>(mac.data()), mac.size());
  request.Add(Tag::Mac, macBytes);
  if (!datagramSession_.empty()) {
    request.Add(Tag::Session, datagramSession_);
  }
  const std::string bytes = protocol::Encode(request);
  udp::socket socket(io_);
  if (!OpenDatagramSocket(socket)) {
    return std::nullopt;
  }
  std::array<char, kMaxDatagram> buffer{};
  const int attempts = retry ? kDatagramAttempts : 1;
  const auto attemptTimeout = retry ? std::min(timeout, kDatagramAttemptTimeout) : timeout;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    for (const protocol::Route& route : RoutesTo(mac)) {
      protocol::SendDatagram(socket, bytes, route);
    }
    std::optional<Message> reply;
    bool done = false;
    TakeEachDatagram(socket, buffer, [&](const protocol::Arrival& arrival) {
      auto message = protocol::Decode(std::string_view(buffer.data(), arrival.size));
      const std::string* from = message ? message->Find(Tag::Mac) : nullptr;
      if (message && message->requestId() == request.requestId() &&
          message->type() != Type::DiscoverReply && from != nullptr && *from == macBytes) {
        (*heardOn_)[mac] = arrival.interfaceIndex; // answers come back the way requests go
        reply = std::move(message);
        done = true;
        return false;
      }
      return true;
    });
    asio::error_code ignored;
    RunUntil(io_, done, Clock::now() + attemptTimeout, [&] { socket.cancel(ignored); });
    if (reply) {
      if (const std::string* session = reply->Find(Tag::Session)) {
        datagramSession_ = *session;
      }
      return reply;
    }
  }
  return std::nullopt;
}

bool NetworkDeviceAgent::Accepted(const std::optional<Message>& reply, std::u16string_view what) {
  if (!reply) {
    return false;
  }
  const auto status = reply->Status();
  if (status == StatusCode::Ok) {
    return true;
  }
  lastOutcome_ =
      status == StatusCode::NotLoggedIn ? CallOutcome::NotLoggedIn : CallOutcome::Refused;
  lastRefusal_ = RefusalText(status.value_or(StatusCode::Malformed), what);
  return false;
}

int32_t NetworkDeviceAgent::LoginState() {
  const auto reply =
      Exchange(Message(Type::LoginStateRequest, NextRequestId()), kRequestTimeout, true);
  const auto state = reply ? reply->I32(Tag::State) : std::nullopt;
  return state.value_or(kLoginStateUnknown);
}

int32_t NetworkDeviceAgent::Login(std::u16string_view id, std::u16string_view password) {
  const std::string user = U8(id);
  const protocol::auth::Nonce clientNonce = protocol::auth::RandomNonce();
  Message start(Type::LoginStart, NextRequestId());
  start.Add(Tag::User, user)
      .Add(Tag::Nonce,
           std::string(reinterpret_cast<const char*>(clientNonce.data()), clientNonce.size()));
  // Each login starts a new session: an earlier one is replaced.
  datagramSession_.clear();
  const auto challenge = Exchange(std::move(start), kRequestTimeout, true);
  const std::string* salt = challenge ? challenge->Find(Tag::Salt) : nullptr;
  const std::string* cameraNonce = challenge ? challenge->Find(Tag::Nonce) : nullptr;
  const auto ops = challenge ? challenge->U32(Tag::OpsLimit) : std::nullopt;
  const auto mem = challenge ? challenge->U32(Tag::MemLimit) : std::nullopt;
  if (challenge == std::nullopt || challenge->type() != Type::LoginChallenge || salt == nullptr ||
      cameraNonce == nullptr || !ops || !mem) {
    return kLoginStateUnknown;
  }
  protocol::auth::Salt saltBytes{};
  protocol::auth::Nonce cameraNonceBytes{};
  std::memcpy(saltBytes.data(), salt->data(), saltBytes.size());
  std::memcpy(cameraNonceBytes.data(), cameraNonce->data(), cameraNonceBytes.size());
  std::string secret = U8(password);
  const auto clientKey = protocol::auth::ClientKey(secret, saltBytes, *ops, *mem);
  protocol::auth::Wipe(secret.data(), secret.size());
  if (!clientKey) {
    return kLoginRejected; // the camera asked for a cost no client should pay
  }
  const auto proof = protocol::auth::Proof(
      *clientKey, protocol::auth::AuthMessage(user, clientNonce, cameraNonceBytes));
  Message proofMessage(Type::LoginProof, NextRequestId());
  proofMessage.Add(Tag::Proof,
                   std::string(reinterpret_cast<const char*>(proof.data()), proof.size()));
  const auto result = Exchange(std::move(proofMessage), kLoginTimeout, false);
  const auto state = result ? result->I32(Tag::State) : std::nullopt;
  return state.value_or(kLoginStateUnknown);
}

int32_t NetworkDeviceAgent::GetIntParam(std::u16string_view name) {
  Message request(Type::GetParam, NextRequestId());
  request.Add(Tag::Name, U8(name));
  const auto reply = Exchange(std::move(request), kRequestTimeout, true);
  const auto value = reply ? reply->I32(Tag::Int) : std::nullopt;
  if (!value && reply) {
    Accepted(reply, name);
  }
  return value.value_or(0);
}

std::u16string NetworkDeviceAgent::GetStrParam(std::u16string_view name) {
  Message request(Type::GetParam, NextRequestId());
  request.Add(Tag::Name, U8(name));
  const auto reply = Exchange(std::move(request), kRequestTimeout, true);
  const std::string* value = reply ? reply->Find(Tag::Str) : nullptr;
  if (value == nullptr) {
    if (reply) {
      Accepted(reply, name);
    }
    return {};
  }
  return U16(*value);
}

bool NetworkDeviceAgent::SetParam(std::u16string_view name, int16_t value) {
  Message request(Type::SetParam, NextRequestId());
  request.Add(Tag::Name, U8(name)).AddI32(Tag::Int, value);
  return Accepted(Exchange(std::move(request), kRequestTimeout, true), name);
}

bool NetworkDeviceAgent::SetParam(std::u16string_view name, std::u16string_view value) {
  Message request(Type::SetParam, NextRequestId());
  request.Add(Tag::Name, U8(name)).Add(Tag::Str, U8(value));
  return Accepted(Exchange(std::move(request), kRequestTimeout, true), name);
}

bool NetworkDeviceAgent::SetNetwork(std::u16string_view address, std::u16string_view mask,
                                    std::u16string_view gateway) {
  Message request(Type::SetNetwork, NextRequestId());
  request.Add(Tag::TextIp, U8(address))
      .Add(Tag::TextMask, U8(mask))
      .Add(Tag::TextGateway, U8(gateway));
  return Accepted(Exchange(std::move(request), kRequestTimeout, true), u"the network settings");
}

bool NetworkDeviceAgent::Restart(int32_t apply, int32_t reserved) {
  Message request(Type::Restart, NextRequestId());
  request.AddI32(Tag::Int, apply).AddI32(Tag::Int2, reserved);
  // Not repeated: a restart whose answer was lost has already happened.
  const bool accepted =
      Accepted(Exchange(std::move(request), kRequestTimeout, false), u"the restart");
  if (accepted) {
    Disconnect();
    datagramSession_.clear();
  }
  return accepted;
}

std::u16string NetworkDeviceAgent::LastRefusal() {
  return lastRefusal_;
}

CallOutcome NetworkDeviceAgent::LastOutcome() {
  return lastOutcome_;
}

} // namespace qzr::device
