#include "Http.h"

#include <charconv>
#include <cstdio>

namespace qzr::camd::onvif::http {
namespace {

constexpr std::string_view kEndOfHead = "\r\n\r\n";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsToken(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

Parsed Refuse(int status) {
  Parsed parsed;
  parsed.state = Parsed::State::Refused;
  parsed.status = status;
  return parsed;
}

const char* Reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 413:
    return "Payload Too Large";
  case 415:
    return "Unsupported Media Type";
  case 431:
    return "Request Header Fields Too Large";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 503:
    return "Service Unavailable";
  case 505:
    return "HTTP Version Not Supported";
  default:
    return "Error";
  }
}

// Parses the request line and headers; false when they are malformed.
bool ParseHead(std::string_view head, Request& request, int& status) {
  status = 400;
  const size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const size_t space1 = line.find(' ');
  const size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
  if (space2 == std::string_view::npos || line.find(' ', space2 + 1) != std::string_view::npos) {
    return false;
  }
  request.method = line.substr(0, space1);
  request.target = line.substr(space1 + 1, space2 - space1 - 1);
  const std::string_view version = line.substr(space2 + 1);
  if (!IsToken(request.method) || request.target.empty()) {
    return false;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    status = version.starts_with("HTTP/") ? 505 : 400;
    return false;
  }
  request.keepAlive = version == "HTTP/1.1";
  std::string_view rest =
      lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos || !IsToken(field.substr(0, colon))) {
      return false; // obsolete line folding included
    }
    if (request.headers.size() >= kMaxHeaders) {
      status = 431;
      return false;
    }
    request.headers.emplace_back(field.substr(0, colon), Trim(field.substr(colon + 1)));
  }
  if (const std::string* connection = request.Header("Connection")) {
    if (EqualsIgnoringCase(*connection, "close")) {
      request.keepAlive = false;
    } else if (EqualsIgnoringCase(*connection, "keep-alive")) {
      request.keepAlive = true;
    }
  }
  return true;
}

} // namespace

const std::string* Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) {
      return &value;
    }
  }
  return nullptr;
}

Parsed ParseRequest(std::string_view buffer) {
  // Blank lines before a request are allowed (RFC 9112, 2.2).
  size_t start = 0;
  while (buffer.substr(start, 2) == "\r\n") {
    start += 2;
  }
  const size_t headEnd = buffer.find(kEndOfHead, start);
  if (headEnd == std::string_view::npos) {
    return buffer.size() - start > kMaxHead ? Refuse(431) : Parsed{};
  }
  if (headEnd - start > kMaxHead) {
    return Refuse(431);
  }
  Parsed parsed;
  int status = 400;
  if (!ParseHead(buffer.substr(start, headEnd - start), parsed.request, status)) {
    return Refuse(status);
  }
  if (parsed.request.Header("Transfer-Encoding") != nullptr) {
    return Refuse(501); // SOAP clients send a length; chunked bodies are not taken
  }
  size_t length = 0;
  size_t lengths = 0;
  for (const auto& [key, value] : parsed.request.headers) {
    if (!EqualsIgnoringCase(key, "Content-Length")) {
      continue;
    }
    size_t value_length = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), value_length);
    if (error != std::errc() || end != value.data() + value.size() ||
        (lengths++ > 0 && value_length != length)) {
      return Refuse(400);
    }
    length = value_length;
  }
  if (length > kMaxBody) {
    return Refuse(413);
  }
  const size_t bodyStart = headEnd + kEndOfHead.size();
  if (buffer.size() - bodyStart < length) {
    return Parsed{};
  }
  parsed.request.body = buffer.substr(bodyStart, length);
  parsed.consumed = bodyStart + length;
  parsed.state = Parsed::State::Complete;
  return parsed;
}

std::string Serialise(const Response& response, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                    "\r\nServer: qzr-camd\r\n";
  if (!response.body.empty()) {
    out += "Content-Type: " + response.contentType + "\r\n";
  }
  if (response.chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else {
    out +=
        "Content-Length: " + std::to_string(response.body.size() + response.lengthSurplus) + "\r\n";
  }
  for (const auto& [key, value] : response.headers) {
    out += key + ": " + value + "\r\n";
  }
  if (close) {
    out += "Connection: close\r\n";
  }
  out += "\r\n";
  if (!response.chunked) {
    return out + response.body;
  }
  // Two chunks (when there is a body), then the last.
  const std::string_view body(response.body);
  for (const std::string_view chunk :
       {body.substr(0, body.size() / 2), body.substr(body.size() / 2)}) {
    if (!chunk.empty()) {
      char size[20];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
      out += size;
      out += chunk;
      out += "\r\n";
    }
  }
  return out + "0\r\n\r\n";
}

} // namespace qzr::camd::onvif::http
