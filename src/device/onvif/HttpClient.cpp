#include "device/onvif/HttpClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace qzr::device::onvif {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The pin check of one request's handshake.
struct PinCheck {
  CertificatePins& pins;
  const std::string& key;
  std::optional<std::string> expected;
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
  if (check->expected) {
    check->mismatch = *check->expected != seen;
    return check->mismatch ? 0 : 1;
  }
  // First use: pinned before anything is sent, or nothing is sent.
  check->unpinned = !check->pins.Pin(check->key, seen);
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
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

HttpClient::HttpClient(CertificatePins pins) : pins_(std::move(pins)) {
  GlobalInit();
}

HttpResult HttpClient::Post(const HttpRequest& request) {
  HttpResult result;
  const bool secure = request.url.starts_with("https://");
  if (secure && request.pinKey.empty()) {
    result.failure = HttpResult::Failure::NotPinned;
    return result;
  }
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    return result;
  }
  CURL* curl = handle.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8"));
  curl_slist_append(headers.get(), "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"); // cameras are on the local segment
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(kTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.challenges);
  if (request.digest) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.digest->user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.digest->password.c_str());
  }
  PinCheck check{pins_, request.pinKey, std::nullopt};
  if (secure) {
    check.expected = pins_.Find(request.pinKey);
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
  const CURLcode code = curl_easy_perform(curl);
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
    return result;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.failure = HttpResult::Failure::None;
  return result;
}

} // namespace qzr::device::onvif
