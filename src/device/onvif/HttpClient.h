#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/onvif/CertificatePins.h"

// HTTP POSTs to ONVIF device services, on libcurl: time limits, HTTP Digest
// when asked for, and HTTPS with the camera's certificate pinned on first use
// (self-signed certificates are the rule on cameras, so the pin is what is
// trusted, and it is checked during the handshake, before anything is sent).
namespace qzr::device::onvif {

struct DigestCredentials {
  std::string user;
  std::string password;
};

struct HttpRequest {
  std::string url;
  std::string body;
  std::optional<DigestCredentials> digest;
  // Who the certificate is pinned for (the camera's names): needed for https.
  CertificatePins::Names pinNames;
  // The strongest Digest the camera offered before (DigestStrength): a
  // weaker challenge, or none, is not answered.
  int digestFloor = 0;
  std::string contentType = "application/soap+xml; charset=utf-8";
  std::string soapAction; // SOAP 1.1's SOAPAction header, when not empty
};

struct HttpResult {
  enum class Failure {
    None,
    NoAnswer,           // no connection, or no whole answer in time
    CertificateChanged, // the camera shows another certificate than the one pinned
    NotPinned,          // https without a key to pin by, or the pin could not be kept
    DigestWeaker,       // the camera's Digest challenges are weaker than digestFloor
  };
  Failure failure = Failure::NoAnswer;
  long status = 0;
  std::string body;
  bool dropped = false;                // NoAnswer: the connection ended before a whole answer
  std::vector<std::string> challenges; // WWW-Authenticate values of the answer
};

class HttpClient {
public:
  static constexpr std::chrono::milliseconds kConnectTimeout{1500};
  static constexpr std::chrono::milliseconds kTimeout{5000};
  static constexpr size_t kAnswerLimit = 1 << 20;

  explicit HttpClient(CertificatePins pins = CertificatePins());

  HttpResult Post(const HttpRequest& request);

  const CertificatePins& pins() const { return pins_; }
  CertificatePins& pins() { return pins_; }

private:
  CertificatePins pins_;
};

// The SHA-256 of a DER certificate as lower-case hex.
std::string CertificateFingerprint(const unsigned char* der, size_t size);

} // namespace qzr::device::onvif
