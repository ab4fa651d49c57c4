/*
 * Stands between an agent and a camera in tests. It forwards TCP connections accepted on port 8481
 * to the camera endpoint, and UDP datagrams between the agent and the discovery endpoint, all on
 * one io_context run by its own thread. Bytes from the agent go into sent_, datagrams in either
 * direction go into datagrams_, and the lose flags make the next request or answer vanish once.
 * Tests read and set this state from their own thread under mutex_.
 */
#include "Relay.h"

using asio::ip::tcp;
using asio::ip::udp;

// One relayed connection: bytes each way, the agent's recorded.
class Relay::Pipe : public std::enable_shared_from_this<Pipe> {
public:
  // The camera socket is only created here; Start connects it.
  Pipe(Relay& relay, tcp::socket agent)
      : relay_(relay), agent_(std::move(agent)), camera_(relay.io_) {}

  // The self captured in each handler keeps the Pipe alive while any operation is pending, since
  // nothing else holds it once the make_shared expression in Accept ends.
  void Start() {
    auto self = shared_from_this();
    camera_.async_connect(relay_.camera_, [this, self](const asio::error_code& error) {
      if (error) {
        return Close();
      }
      // Two independent pumps, one per direction, each with its own buffer.
      Pump(agent_, camera_, agentBuffer_, true);
      Pump(camera_, agent_, cameraBuffer_, false);
    });
  }

private:
  // Each direction has at most one read or write pending, because the next read starts only after
  // the write of the last chunk completes, so buffer is never refilled while it is being written.
  void Pump(tcp::socket& from, tcp::socket& to, std::array<char, 8192>& buffer, bool fromAgent) {
    auto self = shared_from_this();
    from.async_read_some(asio::buffer(buffer), [this, self, &from, &to, &buffer, fromAgent](
                                                   const asio::error_code& error, size_t n) {
      if (error) {
        return Close();
      }
      {
        std::lock_guard lock(relay_.mutex_);
        // A lost chunk is dropped whole and the connection closed. An agent chunk is recorded in
        // sent_ before the check, so a lost request still shows in Sent(). The flag is shared with
        // the datagram path, so whichever path sees traffic first consumes it.
        bool& lose = fromAgent ? relay_.loseRequest_ : relay_.loseAnswer_;
        if (fromAgent) {
          relay_.sent_.append(buffer.data(), n);
        }
        if (lose) {
          lose = false;
          return Close();
        }
      }
      asio::async_write(
          to, asio::buffer(buffer.data(), n),
          [this, self, &from, &to, &buffer, fromAgent](const asio::error_code& e, size_t) {
            if (e) {
              return Close();
            }
            Pump(from, to, buffer, fromAgent);
          });
    });
  }

  // Closing both sockets makes the other direction's pending operation fail, so that pump closes
  // too, and the last handler to return releases the Pipe.
  void Close() {
    asio::error_code ignored;
    agent_.close(ignored);
    camera_.close(ignored);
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
  // Both operations are queued before the thread starts, so io_.run() has work and does not return
  // at once.
  Accept();
  ReceiveDatagram();
  thread_ = std::thread([this] { io_.run(); });
}

Relay::~Relay() {
  // stop makes run return so that join can finish; pending handlers are not run afterwards.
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
                                 // Any sender other than discovery_ counts as the agent, and its
                                 // endpoint is kept so answers go back to the most recent agent.
                                 const bool fromAgent = from_ != discovery_;
                                 bool lose = false;
                                 {
                                   std::lock_guard lock(mutex_);
                                   bool& flag = fromAgent ? loseRequest_ : loseAnswer_;
                                   // The flag is read and cleared in one locked step, so each
                                   // LoseNext call drops at most one datagram.
                                   lose = flag;
                                   flag = false;
                                   if (fromAgent) {
                                     sent_.append(buffer_.data(), n);
                                   }
                                   datagrams_.emplace_back(buffer_.data(), n);
                                 }
                                 if (fromAgent) {
                                   agent_ = from_;
                                 }
                                 asio::error_code ignored;
                                 if (!lose) {
                                   // Sent synchronously with errors ignored, so a failed send
                                   // loses only that datagram. The next receive starts only after
                                   // this, so buffer_ and from_ are not overwritten while in use.
                                   datagram_.send_to(asio::buffer(buffer_.data(), n),
                                                     fromAgent ? discovery_ : agent_, 0, ignored);
                                 }
                                 ReceiveDatagram();
                               });
}
