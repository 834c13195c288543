#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "http/RequestTimeouts.h"

namespace veltrane {

class TrustStore;

// Largest CA file that is read.
inline constexpr std::size_t kMaxCaFileBytes = 1 << 20;
// The longest any one request may take unless set otherwise.
inline constexpr int kStandardDeadlineSeconds = 60;

// The CA bundle file libcurl was built to trust; empty when it has none.
[[nodiscard]] const std::string& SystemCaFile();

// The settings of the HTTP transport under WebRequest: extra CAs, body
// limit, time-outs. A request given one (WebRequestOptions::transport) reads
// it once, when it starts, so a change applies to requests that start
// afterwards; a request given none uses the defaults. Each program session
// owns its own.
//
// Thread safety: every member may be called from any thread at any time.
// Not copyable (requests on other threads may be reading it).
class TransportSettings {
 public:
  TransportSettings() = default;
  TransportSettings(const TransportSettings&) = delete;
  TransportSettings& operator=(const TransportSettings&) = delete;

  // The defaults, for requests given no settings of their own.
  [[nodiscard]] static const TransportSettings& Defaults();

  // Adds the CA certificates of the PEM file `path` to the ones the system
  // trusts (for a local test CA, or a proxy that inspects TLS). Verification
  // itself is never switched off. An empty path goes back to the system CAs
  // alone. False, with the setting unchanged, when the file is not a regular
  // file of at most kMaxCaFileBytes, cannot be read or holds no certificate.
  [[nodiscard]] bool SetExtraCaFile(const std::string& path);
  // Whether SetExtraCaFile would take `path`, without loading the system's
  // CAs beside it.
  [[nodiscard]] static bool IsUsableCaFile(const std::string& path);

  // The PEM bundle requests verify against: the system CAs followed by the
  // extra ones; null when no extra CA file is set (the transport's defaults
  // apply).
  [[nodiscard]] std::shared_ptr<const std::string> ExtraCaBundle() const;
  // The extra CAs alone, as read from the file; null when none is set.
  [[nodiscard]] std::shared_ptr<const std::string> ExtraCaPem() const;
  // What a request needs of the extra CAs, read together so that the three
  // always belong to one file.
  struct ExtraCaSet {
    std::shared_ptr<const std::string> pem;     // as above; null: none set
    std::shared_ptr<const std::string> bundle;  // as ExtraCaBundle
    // The system CAs and the extra ones, parsed once for every connection;
    // null when none is set, or when the system bundle could not be loaded.
    std::shared_ptr<const TrustStore> trust;
  };
  [[nodiscard]] ExtraCaSet ExtraCas() const;

  // Largest response body a request accepts; a longer one fails the request
  // like a broken connection. 0 means no limit (the default).
  void SetMaxBodyBytes(size_t bytes) { maxBodyBytes_.store(bytes, std::memory_order_relaxed); }
  [[nodiscard]] size_t MaxBodyBytes() const {
    return maxBodyBytes_.load(std::memory_order_relaxed);
  }

  // The time-out, in seconds per phase, of a request whose timeoutSeconds is
  // omitted or below 1: 15 unless set otherwise. Tests against a server that
  // hangs set a second or two so that a probe gives up quickly; a value below
  // 1 goes back to 15.
  void SetDefaultTimeoutSeconds(int seconds);
  [[nodiscard]] int DefaultTimeoutSeconds() const {
    return defaultTimeoutSeconds_.load(std::memory_order_relaxed);
  }

  // The longest any one request may take, however its bytes keep coming: 60 s
  // unless set; a value below 1 goes back to 60.
  void SetRequestDeadlineSeconds(int seconds);
  [[nodiscard]] int RequestDeadlineSeconds() const {
    return requestDeadlineSeconds_.load(std::memory_order_relaxed);
  }

 private:
  mutable std::mutex caMutex_;
  std::shared_ptr<const std::string> caBundle_;  // guarded by caMutex_
  std::shared_ptr<const std::string> caPem_;     // guarded by caMutex_
  std::shared_ptr<const TrustStore> trust_;      // guarded by caMutex_
  std::atomic<size_t> maxBodyBytes_{0};
  std::atomic<int> defaultTimeoutSeconds_{kStandardTimeoutSeconds};
  std::atomic<int> requestDeadlineSeconds_{kStandardDeadlineSeconds};
};

}  // namespace veltrane
