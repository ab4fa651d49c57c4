#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "DaemonProcess.h"
#include "GuessFlood.h"
#include "OnvifClient.h"

// Guesses at a camera's ONVIF face as an attacker with many source addresses
// makes them: inFlight connections at once, each from the next of sources
// rotating loopback addresses (RotatingSource: each in a /24 of its own),
// each a wrong UsernameToken on GetUsers. With provingNothing, each source
// first sends credentials on an operation that needs none (Basic on
// GetSystemDateAndTime), which must earn it nothing.
namespace onvif_test {

// The HTTP port of OneOnvifCamera's ONVIF face.
inline constexpr uint16_t kGuessedHttpPort = 8080;

// One camera with an ONVIF face on kGuessedHttpPort: no HTTPS, and a
// discovery socket on a port of its own.
inline DaemonProcess::Options OneOnvifCamera() {
  DaemonProcess::Options options;
  options.cameras = 1;
  options.extraArguments = {"--onvif",
                            "--onvif-port",
                            std::to_string(kGuessedHttpPort),
                            "--onvif-https-port",
                            "0",
                            "--onvif-discovery-port",
                            "0"};
  return options;
}

// One request from source (a loopback address) with a time limit on each
// step: the answer's HTTP status; kClosed when the camera closed the
// connection without one, 0 when nothing came in time.
inline constexpr int kClosed = -1;
inline int PostWithin(const std::string& source, const std::string& address, uint16_t port,
                      const std::string& request, std::chrono::seconds limit) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const timeval timeout{static_cast<time_t>(limit.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const auto ipv4 = [](const std::string& text, uint16_t at) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(at);
    inet_pton(AF_INET, text.c_str(), &out.sin_addr);
    return out;
  };
  const sockaddr_in from = ipv4(source, 0);
  const sockaddr_in to = ipv4(address, port);
  std::string answer;
  bool closed = false;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    ssize_t got = 0;
    while (answer.find("\r\n") == std::string::npos &&
           (got = recv(fd, chunk, sizeof chunk, 0)) > 0) {
      answer.append(chunk, static_cast<size_t>(got));
    }
    closed = got == 0 || (got < 0 && errno == ECONNRESET);
  }
  close(fd);
  if (answer.size() > 12 && answer.starts_with("HTTP/1.1 ")) {
    return std::stoi(answer.substr(9, 3));
  }
  return closed ? kClosed : 0;
}

class OnvifGuessFlood {
public:
  struct Options {
    std::string camera;
    uint16_t port = 0;
    size_t sources = 300;
    size_t inFlight = 16;
    bool provingNothing = false;
  };

  explicit OnvifGuessFlood(Options options) : options_(std::move(options)) {
    for (size_t i = 0; i < options_.inFlight; ++i) {
      threads_.emplace_back([this] { Guess(); });
    }
  }
  ~OnvifGuessFlood() { Stop(); }
  OnvifGuessFlood(const OnvifGuessFlood&) = delete;
  OnvifGuessFlood& operator=(const OnvifGuessFlood&) = delete;

  // Stops counting at once; the threads end with their last answers (or
  // their time limits: stop the camera first).
  void Stop() {
    stop_ = true;
    for (auto& thread : threads_) {
      if (thread.joinable()) {
        thread.join();
      }
    }
  }
  // Wrong guesses answered until now (or until Stop): a connection closed
  // after its judgement tells the guess was wrong as well as an answer.
  uint64_t answered() const { return answered_; }
  uint64_t sent() const { return sent_; }

private:
  void Guess() {
    const std::string basic = "Authorization: Basic YWRtaW46Z3Vlc3M=\r\n"; // admin:guess
    while (!stop_) {
      const std::string source = RotatingSource(next_++ % options_.sources);
      if (options_.provingNothing) {
        PostWithin(source, options_.camera, options_.port,
                   RequestText(SoapEnvelope("<tds:GetSystemDateAndTime/>"), "/onvif/device_service",
                               basic),
                   kLimit);
      }
      const std::string n = std::to_string(sent_++);
      const std::string token =
          UsernameToken("admin", "guess" + n, "flood" + n, Created(SystemClock::now()));
      const int status = PostWithin(
          source, options_.camera, options_.port,
          RequestText(SoapEnvelope("<tds:GetUsers/>", token), "/onvif/device_service"), kLimit);
      if (status != 0 && !stop_) {
        ++answered_;
      }
    }
  }

  static constexpr std::chrono::seconds kLimit{20};

  Options options_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> answered_{0};
  std::atomic<uint64_t> sent_{0};
  std::atomic<size_t> next_{0};
  std::vector<std::thread> threads_;
};

} // namespace onvif_test
