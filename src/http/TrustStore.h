#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

// The CA certificates TLS connections verify against, parsed once and shared
// by every connection that uses them. Each worker keeps a connection of its
// own; without sharing, each of their OpenSSL contexts would parse and hold
// the whole system bundle (about a megabyte each).
//
// Thread safety: immutable once built; OpenSSL locks the store's lookups, so
// connections on any thread may verify against it at once.
class TrustStore {
 public:
  // The certificates of the PEM file `systemCaFile` followed by those of the
  // PEM text `extraPem` (either may be empty). Null when the file cannot be
  // loaded, or `extraPem` is given and holds no certificate.
  [[nodiscard]] static std::shared_ptr<const TrustStore> Build(const std::string& systemCaFile,
                                                               std::string_view extraPem);

  // The store, for SSL_CTX_set1_cert_store; it stays valid while this
  // object lives.
  [[nodiscard]] X509_STORE* Get() const { return store_.get(); }

 private:
  struct Free {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  };
  using StorePointer = std::unique_ptr<X509_STORE, Free>;
  // Only Build makes one, through make_shared.
  struct Key {};

 public:
  TrustStore(Key, StorePointer store) : store_(std::move(store)) {}

 private:
  StorePointer store_;
};

// The system's CAs alone (the bundle libcurl was built to trust), built on
// first use and kept for the process; null when there is no such bundle.
[[nodiscard]] std::shared_ptr<const TrustStore> SystemTrustStore();

}  // namespace veltrane
