#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/onvif/wire/Digest.h"

// A small, bounded HTTP/1.1 request reader and response writer for the
// device service: one request at a time, with a Content-Length body.
namespace qzr::camd::onvif::http {

inline constexpr size_t kMaxHead = 8 * 1024; // request line and headers
inline constexpr size_t kMaxHeaders = 64;
inline constexpr size_t kMaxBody = 64 * 1024; // SOAP requests are small

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool keepAlive = true;
  std::string source; // the client's address, set by the connection

  // The first header of that name (names compare without case).
  const std::string* Header(std::string_view name) const;
};

// The outcome of reading from the start of a buffer: a whole request and the
// bytes it took, more bytes needed, or a refusal with the status to answer
// before closing.
struct Parsed {
  enum class State { Complete, Incomplete, Refused } state = State::Incomplete;
  Request request;
  size_t consumed = 0;
  int status = 0; // for Refused: 400, 413, 431, 501, 505
};

Parsed ParseRequest(std::string_view buffer);

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/soap+xml; charset=utf-8";
  // Framing as some cameras get it wrong (quirks): in chunks, a length
  // over the body, the connection closed after the answer.
  bool chunked = false;
  size_t lengthSurplus = 0;
  bool closeAfter = false;
};

// The response as bytes; close adds "Connection: close".
std::string Serialise(const Response& response, bool close);

using qzr::onvif::wire::EqualsIgnoringCase;

} // namespace qzr::camd::onvif::http
