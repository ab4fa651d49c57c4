#include "Tls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>

#include "CameraSettings.h"
#include "StateDir.h"

namespace qzr::camd::onvif {
namespace {

constexpr long kValidSeconds = 10L * 365 * 24 * 3600;

struct Freer {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// A P-256 key and a certificate for it, both as PEM text.
std::string MakeKeyAndCertificate() {
  std::unique_ptr<EVP_PKEY, Freer> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, Freer> certificate(X509_new());
  if (!key || !certificate) {
    return {};
  }
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(::time(nullptr)));
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidSeconds);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("qzr-camd camera"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    return {};
  }
  std::unique_ptr<BIO, Freer> out(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_bio_X509(out.get(), certificate.get())) {
    return {};
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

} // namespace

std::unique_ptr<asio::ssl::context> MakeTlsContext(const std::string& stateDir,
                                                   std::string& error) {
  const std::string path = stateDir.empty() ? std::string() : stateDir + "/onvif-tls.pem";
  std::string pem;
  if (!path.empty()) {
    // Read as the settings files are: a FIFO, a link or another user's
    // file in its place stops the start rather than hanging it or being
    // replaced (the agents have pinned the certificate).
    FileRead kept = ReadSettingsFile(path);
    if (!kept.content && !kept.missing) {
      error = "the HTTPS certificate " + path + " cannot be read: " + kept.reason;
      return nullptr;
    }
    pem = kept.content.value_or(std::string());
  }
  if (pem.empty()) {
    pem = MakeKeyAndCertificate();
    if (pem.empty()) {
      error = "cannot make a certificate for HTTPS";
      return nullptr;
    }
    if (!path.empty() && !WriteFileAtomically(path, pem)) {
      error = "cannot keep the HTTPS certificate in " + path;
      return nullptr;
    }
  }
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  asio::error_code failed;
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1,
                       failed);
  context->use_certificate_chain(asio::buffer(pem), failed);
  if (!failed) {
    context->use_private_key(asio::buffer(pem), asio::ssl::context::pem, failed);
  }
  if (failed) {
    error = "the HTTPS certificate " + path + " cannot be used: " + failed.message();
    return nullptr;
  }
  return context;
}

} // namespace qzr::camd::onvif
