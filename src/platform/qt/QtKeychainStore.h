#pragma once

#include <QObject>

#include "platform/qt/SecretStore.h"

namespace veltrane {

// The push key in the desktop's keyring (Secret Service, KWallet) through
// QtKeychain, under the service "veltrane" and the key "push-key". Nothing
// is ever written to a plain file instead: without a keyring each call
// answers that it failed. Jobs run asynchronously in the window's event
// loop; a keyring that never answers holds nothing up.
class QtKeychainStore final : public SecretStore {
 public:
  void Read(ReadDone done) override;
  void Write(const std::string& key, ChangeDone done) override;
  void Remove(ChangeDone done) override;

 private:
  // The answers are delivered in this object's name, so that none arrives
  // after the store is gone.
  QObject context_;
};

}  // namespace veltrane
