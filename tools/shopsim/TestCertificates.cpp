/*
 * Builds a self-signed P-256 certificate authority and, from it, TLS server contexts with freshly
 * keyed certificates. Create has to succeed first: it fills the CA key and certificate that
 * MakeServerContext signs with, and leaves the CA's PEM in a temporary file that the destructor
 * removes. Both build a certificate in the same order: names, validity and public key, then the
 * extensions, then the signature, which covers all that was set before it.
 */
#include "shopsim/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace veltrane {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Seven days, 604800 seconds, counted from now; with notBefore an hour back, the whole span is
// seven days and one hour.
constexpr long kValidSeconds = 7L * 24 * 3600;

KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// Key identifiers are computed from the certificates placed in the context, so the public key must
// be set before this is called. X509_add_ext appends a copy (-1 means at the end), so the
// extension made here is still freed here.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtFree> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate for key with the given common name, not yet signed; its
// issuer name is the issuer's subject (or its own when issuer is null).
CertPtr NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
  // At most 63 random bits keep the serial from being negative and within eight bytes, and make a
  // repeat under one CA very unlikely.
  if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return nullptr;
  }
  X509_NAME* subject = X509_get_subject_name(cert.get());
  // Version 2 is the encoded value for X.509 v3, which extensions need. The hour taken off
  // notBefore lets a client whose clock runs slightly slow accept the certificate.
  const bool ok = X509_set_version(cert.get(), 2) == 1 &&
                  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
                  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) != nullptr &&
                  X509_set_pubkey(cert.get(), key) == 1 &&
                  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                             reinterpret_cast<const unsigned char*>(commonName), -1,
                                             -1, 0) == 1 &&
                  X509_set_issuer_name(
                      cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1;
  return ok ? std::move(cert) : nullptr;
}

std::string PemOf(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  char* data = nullptr;
  // The pointer leads into memory the BIO owns, so the text is copied out before the BIO is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

TestCertificates::TestCertificates() = default;

TestCertificates::~TestCertificates() {
  if (!caFile_.empty()) unlink(caFile_.c_str());
}

bool TestCertificates::Create() {
  // A second call keeps the CA that exists, so contexts already signed by it still match the file.
  if (caCert_) return true;
  KeyPtr key = NewKey();
  if (!key) return false;
  CertPtr cert = NewCertificate(key.get(), "Veltrane shopsim test CA", nullptr);
  if (!cert) return false;
  X509* self = cert.get();
  // The subject key identifier comes before the authority one: in a self-signed certificate the
  // second is taken from the first, and "keyid:always" fails when there is none.
  const bool extended = AddExtension(self, self, NID_basic_constraints, "critical,CA:TRUE") &&
                        AddExtension(self, self, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                        AddExtension(self, self, NID_subject_key_identifier, "hash") &&
                        AddExtension(self, self, NID_authority_key_identifier, "keyid:always");
  if (!extended || X509_sign(self, key.get(), EVP_sha256()) <= 0) return false;

  std::string pem = PemOf(self);
  if (pem.empty()) return false;
  const char* directory = std::getenv("TMPDIR");
  std::string path = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                     "/shopsim-ca-XXXXXX.pem";
  // mkstemps replaces the six X characters in place and creates a new file; 4 is the length of the
  // ".pem" ending it must leave alone.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return false;
  const bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  close(fd);
  // A short write counts as a failure. The file is removed here because caFile_ is not set yet, so
  // the destructor would not know of it.
  if (!written) {
    unlink(path.c_str());
    return false;
  }
  // Members change only when nothing more can fail, so a failed Create can be tried again.
  // Ownership moves through release() because the class's deleters are other types than the ones
  // in this file.
  caKey_.reset(key.release());
  caCert_.reset(cert.release());
  caPem_ = std::move(pem);
  caFile_ = std::move(path);
  return true;
}

TestCertificates::SslCtxPtr TestCertificates::MakeServerContext(std::string_view hostName) const {
  if (!caCert_) return nullptr;
  KeyPtr key = NewKey();
  if (!key) return nullptr;
  const std::string name = hostName.empty() ? std::string("127.0.0.1") : std::string(hostName);
  CertPtr cert = NewCertificate(key.get(), name.c_str(), caCert_.get());
  if (!cert) return nullptr;
  const std::string altNames =
      hostName.empty() ? std::string("IP:127.0.0.1,DNS:localhost") : "DNS:" + name;
  X509* leaf = cert.get();
  const bool extended =
      AddExtension(leaf, caCert_.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      AddExtension(leaf, caCert_.get(), NID_key_usage, "critical,digitalSignature") &&
      AddExtension(leaf, caCert_.get(), NID_ext_key_usage, "serverAuth") &&
      AddExtension(leaf, caCert_.get(), NID_subject_alt_name, altNames.c_str()) &&
      AddExtension(leaf, caCert_.get(), NID_subject_key_identifier, "hash") &&
      AddExtension(leaf, caCert_.get(), NID_authority_key_identifier, "keyid:always");
  if (!extended || X509_sign(leaf, caKey_.get(), EVP_sha256()) <= 0) return nullptr;

  SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
  // The context takes its own references to the certificate and key, so the local owners can
  // release theirs on return.
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(context.get(), leaf) != 1 ||
      SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    // OpenSSL's error queue belongs to the thread; entries left here could be mistaken for the
    // failure of a later TLS call.
    ERR_clear_error();
    return nullptr;
  }
  return context;
}

}  // namespace veltrane
