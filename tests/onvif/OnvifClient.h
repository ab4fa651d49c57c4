#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "OnvifRequests.h"

// A plain client of the ONVIF face for the tests: one HTTP(S) exchange per
// connection, and WS-Discovery datagrams.
namespace onvif_test {

struct HttpAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

// Reads a whole answer (the server closes after "Connection: close").
template <typename Stream> HttpAnswer Exchange(Stream& stream, const std::string& request) {
  asio::write(stream, asio::buffer(request));
  std::string bytes;
  asio::error_code error;
  std::array<char, 4096> chunk{};
  while (!error) {
    const size_t size = stream.read_some(asio::buffer(chunk), error);
    bytes.append(chunk.data(), size);
  }
  HttpAnswer answer;
  const size_t end = bytes.find("\r\n\r\n");
  answer.head = bytes.substr(0, end);
  answer.body = end == std::string::npos ? "" : bytes.substr(end + 4);
  if (bytes.size() > 12) {
    answer.status = std::stoi(bytes.substr(9, 3));
  }
  return answer;
}

inline std::string RequestText(const std::string& body, const std::string& target,
                               const std::string& extraHeaders = {}) {
  return "POST " + target + " HTTP/1.1\r\nHost: camera\r\nConnection: close\r\n" +
         "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// source: the client's own address (a loopback one), any when empty.
inline HttpAnswer Post(const std::string& address, uint16_t port, const std::string& body,
                       bool secure = false, const std::string& target = "/onvif/device_service",
                       const std::string& source = {}) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  if (!source.empty()) {
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address(source), 0});
  }
  socket.connect({asio::ip::make_address(address), port}, error);
  if (error) {
    return {};
  }
  if (!secure) {
    return Exchange(socket, RequestText(body, target));
  }
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_verify_mode(asio::ssl::verify_none); // the camera's certificate is self-signed
  asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), context);
  stream.handshake(asio::ssl::stream_base::client, error);
  if (error) {
    return {};
  }
  return Exchange(stream, RequestText(body, target));
}

// The body signed as user with a fresh UsernameToken.
inline std::string Signed(std::string_view body, std::string_view user, std::string_view password) {
  static int counter = 0;
  return SoapEnvelope(body, UsernameToken(user, password, "nonce" + std::to_string(++counter),
                                          Created(SystemClock::now())));
}

inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A probe as onvif-util sends it.
inline std::string ProbeText(const std::string& messageId,
                             std::string_view types = "dp0:NetworkVideoTransmitter") {
  return R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" )"
         R"(xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"><SOAP-ENV:Header>)"
         R"(<a:Action SOAP-ENV:mustUnderstand="1">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>)"
         R"(<a:MessageID>)" +
         messageId +
         R"(</a:MessageID><a:To SOAP-ENV:mustUnderstand="1">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>)"
         R"(</SOAP-ENV:Header><SOAP-ENV:Body><p:Probe xmlns:p="http://schemas.xmlsoap.org/ws/2005/04/discovery">)"
         R"(<d:Types xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
         R"(xmlns:dp0="http://www.onvif.org/ver10/network/wsdl" )"
         R"(xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof">)" +
         std::string(types) + "</d:Types></p:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A UDP socket that collects datagrams until they stop coming.
class Listener {
public:
  explicit Listener(const asio::ip::udp::endpoint& at = {asio::ip::address_v4::loopback(), 0})
      : socket_(io_, at.protocol()) {
    socket_.set_option(asio::socket_base::receive_buffer_size(8 << 20));
    socket_.bind(at);
    socket_.non_blocking(true);
  }
  asio::ip::udp::socket& socket() { return socket_; }

  // Datagrams until none came for quiet, or until limit.
  std::vector<std::string> Collect(std::chrono::milliseconds quiet,
                                   std::chrono::seconds limit = std::chrono::seconds(20),
                                   size_t enough = SIZE_MAX) {
    std::vector<std::string> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto last = std::chrono::steady_clock::now();
    std::array<char, 65536> buffer{};
    while (std::chrono::steady_clock::now() < deadline && got.size() < enough) {
      asio::error_code error;
      asio::ip::udp::endpoint from;
      const size_t size = socket_.receive_from(asio::buffer(buffer), from, 0, error);
      if (!error) {
        got.emplace_back(buffer.data(), size);
        last = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - last > quiet) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }

private:
  asio::io_context io_;
  asio::ip::udp::socket socket_;
};

} // namespace onvif_test
