#include "Relay.h"

#include "device/protocol/Message.h"

using asio::ip::tcp;
using asio::ip::udp;

// One relayed connection: bytes each way, the agent's recorded.
class Relay::Pipe : public std::enable_shared_from_this<Pipe> {
public:
  Pipe(Relay& relay, tcp::socket agent)
      : relay_(relay), agent_(std::move(agent)), camera_(relay.io_) {}

  void Start() {
    auto self = shared_from_this();
    camera_.async_connect(relay_.camera_, [this, self](const asio::error_code& error) {
      if (error) {
        return Close();
      }
      Pump(agent_, camera_, agentBuffer_, true);
      Pump(camera_, agent_, cameraBuffer_, false);
    });
  }

private:
  void Pump(tcp::socket& from, tcp::socket& to, std::array<char, 8192>& buffer, bool fromAgent) {
    auto self = shared_from_this();
    from.async_read_some(asio::buffer(buffer), [this, self, &from, &to, &buffer, fromAgent](
                                                   const asio::error_code& error, size_t n) {
      if (error) {
        return Close();
      }
      bool reset = false;
      bool close = false;
      {
        std::lock_guard lock(relay_.mutex_);
        bool& lose = fromAgent ? relay_.loseRequest_ : relay_.loseAnswer_;
        if (fromAgent) {
          relay_.sent_.append(buffer.data(), n);
          reset = std::exchange(relay_.resetAfterRequest_, false);
        } else {
          close = std::exchange(relay_.closeAfterAnswer_, false);
        }
        if (lose) {
          lose = false;
          return Close();
        }
      }
      asio::async_write(to, asio::buffer(buffer.data(), n),
                        [this, self, &from, &to, &buffer, fromAgent, reset,
                         close](const asio::error_code& e, size_t) {
                          if (e || reset || close) {
                            return Close(reset);
                          }
                          Pump(from, to, buffer, fromAgent);
                        });
    });
  }

  // reset: abort both connections (RST) instead of closing them.
  void Close(bool reset = false) {
    asio::error_code ignored;
    for (tcp::socket* socket : {&agent_, &camera_}) {
      if (reset) {
        socket->set_option(asio::socket_base::linger(true, 0), ignored);
      }
      socket->close(ignored);
    }
  }

  Relay& relay_;
  tcp::socket agent_;
  tcp::socket camera_;
  std::array<char, 8192> agentBuffer_{};
  std::array<char, 8192> cameraBuffer_{};
};

Relay::Relay(const std::string& streamAddress, const tcp::endpoint& camera,
             const udp::endpoint& discovery)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address(streamAddress), 8481)), camera_(camera),
      datagram_(io_, udp::endpoint(asio::ip::make_address(streamAddress), 0)),
      discovery_(discovery) {
  Accept();
  ReceiveDatagram();
  thread_ = std::thread([this] { io_.run(); });
}

Relay::~Relay() {
  io_.stop();
  thread_.join();
}

std::vector<std::string> Relay::Datagrams() {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

std::string Relay::Sent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

void Relay::LoseNextAnswer() {
  std::lock_guard lock(mutex_);
  loseAnswer_ = true;
}

void Relay::LoseNextRequest() {
  std::lock_guard lock(mutex_);
  loseRequest_ = true;
}

void Relay::ResetAfterNextRequest() {
  std::lock_guard lock(mutex_);
  resetAfterRequest_ = true;
}

void Relay::CloseAfterNextAnswer() {
  std::lock_guard lock(mutex_);
  closeAfterAnswer_ = true;
}

void Relay::ForgeClearAnswers() {
  std::lock_guard lock(mutex_);
  forgeClearAnswers_ = true;
}

void Relay::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, tcp::socket socket) {
    if (error) {
      return;
    }
    std::make_shared<Pipe>(*this, std::move(socket))->Start();
    Accept();
  });
}

void Relay::ReceiveDatagram() {
  datagram_.async_receive_from(asio::buffer(buffer_), from_,
                               [this](const asio::error_code& error, size_t n) {
                                 if (error) {
                                   return;
                                 }
                                 const bool fromAgent = from_ != discovery_;
                                 bool lose = false;
                                 bool forge = false;
                                 {
                                   std::lock_guard lock(mutex_);
                                   bool& flag = fromAgent ? loseRequest_ : loseAnswer_;
                                   lose = flag;
                                   flag = false;
                                   forge = forgeClearAnswers_;
                                   if (fromAgent) {
                                     sent_.append(buffer_.data(), n);
                                   }
                                   datagrams_.emplace_back(buffer_.data(), n);
                                 }
                                 if (fromAgent) {
                                   agent_ = from_;
                                 }
                                 asio::error_code ignored;
                                 if (fromAgent && forge) {
                                   ForgeClearAnswer(std::string_view(buffer_.data(), n));
                                 }
                                 if (!lose) {
                                   datagram_.send_to(asio::buffer(buffer_.data(), n),
                                                     fromAgent ? discovery_ : agent_, 0, ignored);
                                 }
                                 ReceiveDatagram();
                               });
}

void Relay::ForgeClearAnswer(std::string_view request) {
  const auto message = qzr::protocol::Decode(request);
  const std::string* mac = message ? message->Find(qzr::protocol::Tag::Mac) : nullptr;
  if (!message || message->type() != qzr::protocol::Type::Sealed || mac == nullptr) {
    return;
  }
  qzr::protocol::Message forged(qzr::protocol::Type::Status, message->requestId());
  forged.AddStatus(qzr::protocol::StatusCode::NotLoggedIn).Add(qzr::protocol::Tag::Mac, *mac);
  asio::error_code ignored;
  datagram_.send_to(asio::buffer(qzr::protocol::Encode(forged)), agent_, 0, ignored);
}
