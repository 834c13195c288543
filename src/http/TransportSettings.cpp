/*
 * Holds the transport settings that requests read while other threads may change them.
 * SetExtraCaFile checks a PEM file, joins it to the system CAs and publishes the result as three
 * shared pointers under one mutex. The getters copy those pointers out under the same mutex, so a
 * request works on its copies without holding the lock. The numeric settings are independent
 * atomics and take no lock.
 */
#include "http/TransportSettings.h"

#include <curl/curl.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>

#include "http/CurlGlobal.h"
#include "http/TrustStore.h"
#include "text/RegularFile.h"

namespace veltrane {
namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return false;
  out = std::move(text).str();
  return true;
}

std::string CurlCaFile() {
  if (!EnsureCurlGlobalInit()) return {};
  CURL* probe = curl_easy_init();
  if (probe == nullptr) return {};
  char* path = nullptr;
  std::string file;
  // A fresh handle has had no CA file set on it, so it reports libcurl's built-in default. The
  // text is copied into `file` before the handle is cleaned up.
  if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) file = path;
  curl_easy_cleanup(probe);
  return file;
}

// The bundle libcurl was built to trust, so that the extra CAs add to the
// system's instead of replacing them (a CA blob overrides the CA file).
std::string SystemCaBundle() {
  std::string bundle;
  if (SystemCaFile().empty() || !ReadFile(SystemCaFile(), bundle)) bundle.clear();
  return bundle;
}

// The PEM text of the CA file `path`, or nothing when SetExtraCaFile would
// refuse it. A file that names a certificate but holds none that parses
// would fail every TLS request later; it is refused now instead.
std::optional<std::string> ReadUsableCaFile(const std::string& path) {
  std::string extra, why;
  // The checks run from cheap to costly: file kind and size, then the marker text, then a real
  // parse. The empty system path makes Build judge this file's certificates alone.
  if (!ReadRegularFile(path, kMaxCaFileBytes, extra, why) ||
      extra.find(kPemCertificate) == std::string::npos || !TrustStore::Build({}, extra))
    return std::nullopt;
  return extra;
}

}  // namespace

bool TransportSettings::IsUsableCaFile(const std::string& path) {
  return ReadUsableCaFile(path).has_value();
}

const std::string& SystemCaFile() {
  // libcurl is asked once, on the first call, and the answer is kept for the life of the process,
  // an empty one included.
  static const std::string file = CurlCaFile();
  return file;
}

const TransportSettings& TransportSettings::Defaults() {
  static const TransportSettings defaults;
  return defaults;
}

bool TransportSettings::SetExtraCaFile(const std::string& path) {
  if (path.empty()) {
    std::lock_guard lock(caMutex_);
    caBundle_.reset();
    caPem_.reset();
    trust_.reset();
    return true;
  }
  // Reading and parsing are done before the lock is taken, so threads calling the getters wait
  // only for pointer assignments, and a refused file returns before any field has changed.
  std::optional<std::string> read = ReadUsableCaFile(path);
  if (!read) return false;
  std::string extra = std::move(*read);
  // A null store, as when the system file does not load, does not fail the call: it is published
  // as it is, beside a usable `bundle`.
  std::shared_ptr<const TrustStore> trust = TrustStore::Build(SystemCaFile(), extra);
  std::string bundle = SystemCaBundle();
  // Without the line break, the system file's last line and the first line of the extra PEM would
  // run together and spoil both markers.
  if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
  bundle += extra;
  auto shared = std::make_shared<const std::string>(std::move(bundle));
  auto pem = std::make_shared<const std::string>(std::move(extra));
  std::lock_guard lock(caMutex_);
  // Requests that copied the earlier pointers keep those objects alive until they let go of them.
  caBundle_ = std::move(shared);
  caPem_ = std::move(pem);
  trust_ = std::move(trust);
  return true;
}

std::shared_ptr<const std::string> TransportSettings::ExtraCaPem() const {
  std::lock_guard lock(caMutex_);
  return caPem_;
}

TransportSettings::ExtraCaSet TransportSettings::ExtraCas() const {
  // One lock spans the three copies; separate getter calls could fall on either side of a
  // SetExtraCaFile.
  std::lock_guard lock(caMutex_);
  return {.pem = caPem_, .bundle = caBundle_, .trust = trust_};
}

std::shared_ptr<const std::string> TransportSettings::ExtraCaBundle() const {
  std::lock_guard lock(caMutex_);
  return caBundle_;
}

void TransportSettings::SetDefaultTimeoutSeconds(int seconds) {
  // Relaxed order is enough, as no other data is published through this number.
  defaultTimeoutSeconds_.store(seconds < 1 ? kStandardTimeoutSeconds : seconds,
                               std::memory_order_relaxed);
}

void TransportSettings::SetRequestDeadlineSeconds(int seconds) {
  requestDeadlineSeconds_.store(seconds < 1 ? kStandardDeadlineSeconds : seconds,
                                std::memory_order_relaxed);
}

}  // namespace veltrane
