#include "device/onvif/HttpClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "device/onvif/Digest.h"
#include "text/Hex.h"

namespace qzr::device::onvif {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The pin check of one request's handshake.
struct PinCheck {
  CertificatePins& pins;
  const CertificatePins::Names& names;
  std::vector<std::string> expected; // pinned under one of names
  bool checked = false;
  bool mismatch = false;
  bool unpinned = false; // first use, and the pin could not be kept
};

int VerifyLeaf(X509_STORE_CTX* store, void* argument) {
  auto* check = static_cast<PinCheck*>(argument);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  unsigned char* der = nullptr;
  const int size = leaf != nullptr ? i2d_X509(leaf, &der) : -1;
  if (size <= 0) {
    return 0;
  }
  const std::string seen = CertificateFingerprint(der, static_cast<size_t>(size));
  OPENSSL_free(der);
  check->checked = true;
  if (!check->expected.empty()) {
    check->mismatch = check->expected != std::vector<std::string>{seen};
    if (check->mismatch) {
      return 0;
    }
  }
  // First use (under some of the names): pinned before anything is sent, or
  // nothing is sent.
  check->unpinned = !check->pins.Pin(check->names, seen);
  return check->unpinned ? 0 : 1;
}

// Replaces the certificate chain check by the pin check: the handshake fails
// on a certificate other than the pinned one.
CURLcode InstallPinCheck(CURL*, void* sslContext, void* argument) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, VerifyLeaf, argument);
  return CURLE_OK;
}

// An answer larger than any device service's is cut short (the transfer
// fails), so that a camera cannot fill the memory.
size_t CollectBody(char* data, size_t size, size_t count, void* argument) {
  auto* body = static_cast<std::string*>(argument);
  if (body->size() + size * count > HttpClient::kAnswerLimit) {
    return 0;
  }
  body->append(data, size * count);
  return size * count;
}

// Keeps the WWW-Authenticate values of the last answer (a Digest exchange
// has two).
size_t CollectHeader(char* data, size_t size, size_t count, void* argument) {
  auto* challenges = static_cast<std::vector<std::string>*>(argument);
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "www-authenticate:";
  if (line.starts_with("HTTP/")) {
    challenges->clear();
  } else if (line.size() > kName.size() &&
             std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
             })) {
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
      value.remove_suffix(1);
    }
    challenges->emplace_back(value);
  }
  return size * count;
}

// Read to the end of the stream: an answer shorter than its length, cut
// by the camera closing, is taken as it came.
CURLcode Perform(CURL* curl, const HttpResult& result) {
  const CURLcode code = curl_easy_perform(curl);
  return code == CURLE_PARTIAL_FILE && !result.body.empty() ? CURLE_OK : code;
}

void SetBody(CURL* curl, std::string_view body) {
  // Never a null pointer: curl would read the body from standard input.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
}

long StatusOf(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<DigestChallenge> ChallengeOf(CURL* curl, const HttpResult& result) {
  return StatusOf(curl) == 401 ? BestDigestChallenge(ParseDigestChallenges(result.challenges))
                               : std::nullopt;
}

// The request target as sent: the URL's path (and query).
std::string TargetOf(std::string_view url) {
  const size_t host = url.find("://");
  const size_t path = url.find('/', host == std::string_view::npos ? 0 : host + 3);
  return path == std::string_view::npos ? "/" : std::string(url.substr(path));
}

std::string NewClientNonce() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  return text::LowerHex(bytes);
}

// The Digest exchange after a first request without a body (which asked for
// the challenge and carried nothing): a camera that challenged not that but
// only the whole request gets it once more, and the request then goes with
// the answer to the strongest challenge offered.
CURLcode AnswerDigest(CURL* curl, const HttpRequest& request, HttpResult& result,
                      curl_slist* headers) {
  std::optional<DigestChallenge> challenge = ChallengeOf(curl, result);
  if (!challenge) {
    SetBody(curl, request.body);
    result.body.clear();
    const CURLcode code = Perform(curl, result);
    challenge = ChallengeOf(curl, result);
    if (code != CURLE_OK || (!challenge && (StatusOf(curl) != 401 || request.digestFloor == 0))) {
      return code;
    }
  }
  // A camera that offers less than it did is not answered: someone on the
  // way may have stripped its stronger challenges.
  if (!challenge || DigestStrength(*challenge) < request.digestFloor) {
    result.failure = HttpResult::Failure::DigestWeaker;
    return CURLE_OK;
  }
  const std::string authorization =
      std::string("Authorization: ") +
      DigestAuthorization(*challenge, {request.digest->user, request.digest->password, "POST",
                                       TargetOf(request.url), NewClientNonce(), 1});
  curl_slist_append(headers, authorization.c_str());
  // On a connection of its own: libcurl sends a request again, unasked, when
  // a reused connection closes before any answer, and a camera may have
  // taken a write whose answer never came.
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  SetBody(curl, request.body);
  result.body.clear();
  return Perform(curl, result);
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

std::string CertificateFingerprint(const unsigned char* der, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(der, size, digest, &length, EVP_sha256(), nullptr);
  return text::LowerHex(std::span<const uint8_t>(digest, length));
}

HttpClient::HttpClient(CertificatePins pins) : pins_(std::move(pins)) {
  GlobalInit();
}

HttpResult HttpClient::Post(const HttpRequest& request) {
  HttpResult result;
  const bool secure = request.url.starts_with("https://");
  if (secure && request.pinNames.empty()) {
    result.failure = HttpResult::Failure::NotPinned;
    return result;
  }
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    return result;
  }
  CURL* curl = handle.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, (std::string("Content-Type: ") + request.contentType).c_str()));
  curl_slist_append(headers.get(), "Expect:");
  if (!request.soapAction.empty()) {
    curl_slist_append(headers.get(),
                      (std::string("SOAPAction: \"") + request.soapAction + "\"").c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"); // cameras are on the local segment
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(kTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  // With Digest the first request asks for the challenge only, and carries
  // nothing the camera has not yet been proved to.
  SetBody(curl, request.digest ? std::string_view() : std::string_view(request.body));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.challenges);
  PinCheck check{pins_, request.pinNames, {}};
  if (secure) {
    check.expected = pins_.Find(request.pinNames);
    // A resumed session would skip the certificate, and with it the pin; a
    // TLS library other than OpenSSL takes no pin check: nothing is sent then.
    const bool pinnable =
        curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, InstallPinCheck) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &check) == CURLE_OK;
    if (!pinnable) {
      result.failure = HttpResult::Failure::NotPinned;
      return result;
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  CURLcode code = Perform(curl, result);
  if (code == CURLE_OK && request.digest) {
    code = AnswerDigest(curl, request, result, headers.get());
  }
  if (result.failure == HttpResult::Failure::DigestWeaker) {
    return result;
  }
  if (check.mismatch) {
    result.failure = HttpResult::Failure::CertificateChanged;
    return result;
  }
  // An answer over a connection whose certificate went unchecked is not taken.
  if (check.unpinned || (secure && code == CURLE_OK && !check.checked)) {
    result.failure = HttpResult::Failure::NotPinned;
    return result;
  }
  if (code != CURLE_OK) {
    result.failure = HttpResult::Failure::NoAnswer;
    result.dropped =
        code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR;
    return result;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.failure = HttpResult::Failure::None;
  return result;
}

} // namespace qzr::device::onvif
