#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

// A throw-away certificate authority made at run time, and server
// certificates it signs, so that TLS tests verify a real chain against a CA
// file instead of switching verification off. Keys are P-256 EC keys that
// never leave memory; only the CA certificate (public) is written to a file.
//
// Used by one thread at a time. Failures: Create and MakeServerContext return
// false or null; nothing throws.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();  // removes the CA file
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // Makes the CA and writes its PEM to a fresh file under $TMPDIR (or /tmp).
  [[nodiscard]] bool Create();
  [[nodiscard]] const std::string& CaFile() const { return caFile_; }
  [[nodiscard]] const std::string& CaPem() const { return caPem_; }

  // A server context whose certificate names either 127.0.0.1 and localhost
  // (hostName empty) or only the DNS name hostName. The caller owns it.
  struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
  [[nodiscard]] SslCtxPtr MakeServerContext(std::string_view hostName) const;

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> caKey_;
  std::unique_ptr<X509, CertFree> caCert_;
  std::string caPem_;
  std::string caFile_;
};

}  // namespace veltrane
