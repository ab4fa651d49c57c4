#pragma once

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP relay in front of a camera's device service, as someone on
// the way would be: it keeps every byte a client sends (what a listener on
// the wire reads), and drops the camera's answer lines that name one of the
// strip markers (by default its MD5 Digest challenges, so that a client can
// only answer the SHA-256 one). One request per connection.
class ChallengeFilter {
public:
  ChallengeFilter(const std::string& listen, uint16_t port, const std::string& camera,
                  std::vector<std::string> strip = {"algorithm=MD5"})
      : acceptor_(io_, {asio::ip::make_address(listen), port}),
        camera_(asio::ip::make_address(camera), port), strip_(std::move(strip)) {
    thread_ = std::thread([this] { Serve(); });
  }
  // A blocked accept is woken by one last connection.
  ~ChallengeFilter() {
    stopping_ = true;
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    asio::error_code ignored;
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }

  // Whether a client answered with a SHA-256 Digest.
  bool sawSha256() const { return sawSha256_; }
  // Everything clients sent so far.
  std::string Sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
  }
  // From now on, answer lines that name one of markers are dropped.
  void Strip(std::vector<std::string> markers) {
    const std::lock_guard lock(mutex_);
    strip_ = std::move(markers);
  }
  // From now on, requests go to another device service (same port).
  void RelayTo(const std::string& camera) {
    const std::lock_guard lock(mutex_);
    camera_.address(asio::ip::make_address(camera));
  }

private:
  void Serve() {
    for (;;) {
      asio::error_code error;
      asio::ip::tcp::socket client(io_);
      acceptor_.accept(client, error);
      if (error || stopping_) {
        return;
      }
      Relay(client);
    }
  }

  static std::string ReadRequest(asio::ip::tcp::socket& socket) {
    std::string bytes;
    asio::error_code error;
    const size_t head = asio::read_until(socket, asio::dynamic_buffer(bytes), "\r\n\r\n", error);
    if (error) {
      return {};
    }
    size_t length = 0;
    std::string lower = bytes.substr(0, head);
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (const size_t at = lower.find("content-length:"); at != std::string::npos) {
      length = std::stoul(lower.substr(at + 15));
    }
    if (bytes.size() < head + length) {
      asio::read(socket, asio::dynamic_buffer(bytes),
                 asio::transfer_exactly(head + length - bytes.size()), error);
    }
    return bytes;
  }

  void Relay(asio::ip::tcp::socket& client) {
    std::string request = ReadRequest(client);
    if (request.empty()) {
      return;
    }
    sawSha256_ = sawSha256_ || request.find("algorithm=SHA-256") != std::string::npos;
    std::vector<std::string> strip;
    asio::ip::tcp::endpoint camera;
    {
      const std::lock_guard lock(mutex_);
      sent_ += request;
      strip = strip_;
      camera = camera_;
    }
    request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
    asio::error_code error;
    asio::ip::tcp::socket upstream(io_);
    upstream.connect(camera, error);
    if (error) {
      return;
    }
    asio::write(upstream, asio::buffer(request), error);
    std::string answer;
    asio::read(upstream, asio::dynamic_buffer(answer), error); // to the end
    std::string filtered;
    for (size_t start = 0; start < answer.size();) {
      const size_t end = answer.find("\r\n", start);
      const size_t next = end == std::string::npos ? answer.size() : end + 2;
      const std::string line = answer.substr(start, next - start);
      if (std::none_of(strip.begin(), strip.end(), [&](const std::string& marker) {
            return line.find(marker) != std::string::npos;
          })) {
        filtered += line;
      }
      start = next;
    }
    asio::write(client, asio::buffer(filtered), error);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::mutex mutex_;
  asio::ip::tcp::endpoint camera_;
  std::vector<std::string> strip_;
  std::string sent_;
  std::atomic<bool> sawSha256_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
