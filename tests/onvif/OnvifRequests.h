#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Auth.h"
#include "Http.h"
#include "device/onvif/wire/Digest.h"

// Requests as ONVIF clients write them, for the tests: SOAP 1.2 envelopes,
// UsernameTokens and Digest answers.
namespace onvif_test {

using qzr::camd::onvif::SystemClock;

inline constexpr std::string_view kDeviceNs = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view kMediaNs = "http://www.onvif.org/ver10/media/wsdl";

// An envelope whose body is body, with the usual prefixes declared.
inline std::string SoapEnvelope(std::string_view body, std::string_view header = {}) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
                     R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl" )"
                     R"(xmlns:trt="http://www.onvif.org/ver10/media/wsdl" )"
                     R"(xmlns:tt="http://www.onvif.org/ver10/schema">)") +
         (header.empty() ? "" : "<s:Header>" + std::string(header) + "</s:Header>") + "<s:Body>" +
         std::string(body) + "</s:Body></s:Envelope>";
}

// A WS-Security header with a UsernameToken (PasswordDigest).
inline std::string UsernameToken(std::string_view user, std::string_view password,
                                 std::string_view nonce, std::string_view created) {
  using qzr::onvif::wire::Base64;
  const std::string digest = qzr::onvif::wire::PasswordDigest(nonce, created, password);
  return std::string(
             R"(<wsse:Security s:mustUnderstand="1" )"
             R"(xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" )"
             R"(xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)"
             R"(<wsse:UsernameToken><wsse:Username>)") +
         std::string(user) +
         R"(</wsse:Username><wsse:Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">)" +
         digest + "</wsse:Password><wsse:Nonce>" + Base64(nonce) + "</wsse:Nonce><wsu:Created>" +
         std::string(created) + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

inline std::string Created(SystemClock::time_point when) {
  return qzr::onvif::wire::FormatDateTime(when);
}

// The parameters of a Digest challenge.
inline std::map<std::string, std::string> ChallengeParams(std::string_view challenge) {
  std::map<std::string, std::string> params;
  for (const char* name : {"realm", "nonce", "opaque", "algorithm", "qop"}) {
    const std::string key = std::string(name) + "=";
    const size_t at = challenge.find(key);
    if (at == std::string_view::npos) {
      continue;
    }
    size_t start = at + key.size();
    const bool quoted = challenge[start] == '"';
    start += quoted ? 1 : 0;
    const size_t end = challenge.find(quoted ? "\"" : ",", start);
    params[name] = std::string(challenge.substr(start, end - start));
  }
  return params;
}

// The Authorization header answering a challenge (qop=auth).
inline std::string DigestAnswer(std::string_view challenge, std::string_view user,
                                std::string_view password, std::string_view method,
                                std::string_view uri, unsigned count,
                                std::string_view cnonce = "0a4f113b") {
  using qzr::onvif::wire::HexDigest;
  auto params = ChallengeParams(challenge);
  const std::string hash = params["algorithm"] == "SHA-256" ? "SHA256" : "MD5";
  char nc[16];
  std::snprintf(nc, sizeof nc, "%08x", count);
  const std::string ha1 =
      HexDigest(hash, std::string(user) + ":" + params["realm"] + ":" + std::string(password));
  const std::string ha2 = HexDigest(hash, std::string(method) + ":" + std::string(uri));
  const std::string response = HexDigest(hash, ha1 + ":" + params["nonce"] + ":" + nc + ":" +
                                                   std::string(cnonce) + ":auth:" + ha2);
  return "Digest username=\"" + std::string(user) + "\", realm=\"" + params["realm"] +
         "\", nonce=\"" + params["nonce"] + "\", uri=\"" + std::string(uri) +
         "\", algorithm=" + params["algorithm"] + ", qop=auth, nc=" + nc + ", cnonce=\"" +
         std::string(cnonce) + "\", response=\"" + response + "\", opaque=\"" + params["opaque"] +
         "\"";
}

inline qzr::camd::onvif::http::Request Post(std::string body,
                                            std::string target = "/onvif/device_service") {
  qzr::camd::onvif::http::Request request;
  request.method = "POST";
  request.target = std::move(target);
  request.body = std::move(body);
  request.source = "127.0.0.1";
  return request;
}

} // namespace onvif_test
