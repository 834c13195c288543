#include "http/TrustStore.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>

#include "http/TransportSettings.h"

namespace veltrane {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// Adds every certificate of `pem` to `store`; false when there is none.
bool AddPemCertificates(X509_STORE* store, std::string_view pem) {
  if (pem.size() > INT_MAX) return false;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  int added = 0;
  for (;;) {
    std::unique_ptr<X509, CertificateFree> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) break;
    // A certificate already in the store (the extra file repeating a system
    // CA) is no failure.
    (void)X509_STORE_add_cert(store, certificate.get());
    ++added;
  }
  // The read that ends the loop leaves "no start line" behind.
  ERR_clear_error();
  return added > 0;
}

}  // namespace

std::shared_ptr<const TrustStore> TrustStore::Build(const std::string& systemCaFile,
                                                    std::string_view extraPem) {
  StorePointer owned(X509_STORE_new());
  if (!owned) return nullptr;
  auto trust = std::make_shared<const TrustStore>(Key{}, std::move(owned));
  X509_STORE* store = trust->Get();
  bool loaded = true;
  if (!systemCaFile.empty()) loaded = X509_STORE_load_file(store, systemCaFile.c_str()) == 1;
  if (loaded && !extraPem.empty()) loaded = AddPemCertificates(store, extraPem);
  ERR_clear_error();
  if (!loaded) return nullptr;
  // As libcurl sets up a store of its own: chains are built from trusted
  // certificates first, and a trusted intermediate is enough.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return trust;
}

std::shared_ptr<const TrustStore> SystemTrustStore() {
  static const std::shared_ptr<const TrustStore> system =
      SystemCaFile().empty() ? nullptr : TrustStore::Build(SystemCaFile(), {});
  return system;
}

}  // namespace veltrane
