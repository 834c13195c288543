#pragma once

// A keyring in memory for the window tests: it answers later, from the
// event loop, as a desktop keyring does, and can be absent.

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/SecretStore.h"

namespace veltrane::testing {

// Outlives the stores that use it, so that two window lifetimes share it.
struct FakeKeyring {
  bool present = true;  // false: the desktop has no keyring
  // Reads go unanswered until the store releases them, as with a keyring
  // that waits for the user to unlock it.
  bool holdReads = false;
  std::optional<std::string> key = std::nullopt;
  int reads = 0;
  int writes = 0;
  int removes = 0;
  int readsAnswered = 0;
};

class FakeSecretStore final : public SecretStore {
 public:
  explicit FakeSecretStore(FakeKeyring& keyring) : keyring_(keyring) {}

  void Read(ReadDone done) override {
    ++keyring_.reads;
    auto answer = [this, done = std::move(done)] {
      ++keyring_.readsAnswered;
      if (!keyring_.present) {
        done(Found::kNoKeyring, {});
      } else if (keyring_.key) {
        done(Found::kKey, *keyring_.key);
      } else {
        done(Found::kNoKey, {});
      }
    };
    if (keyring_.holdReads) {
      held_.push_back(std::move(answer));
    } else {
      Later(std::move(answer));
    }
  }
  void ReleaseReads() {
    for (auto& answer : held_) Later(std::move(answer));
    held_.clear();
  }
  void Write(const std::string& key, ChangeDone done) override {
    ++keyring_.writes;
    Later([this, key, done = std::move(done)] {
      if (keyring_.present) keyring_.key = key;
      done(keyring_.present);
    });
  }
  void Remove(ChangeDone done) override {
    ++keyring_.removes;
    Later([this, done = std::move(done)] {
      if (keyring_.present) keyring_.key.reset();
      done(keyring_.present);
    });
  }

 private:
  void Later(std::function<void()> answer) {
    QMetaObject::invokeMethod(&context_, std::move(answer), Qt::QueuedConnection);
  }

  FakeKeyring& keyring_;
  std::vector<std::function<void()>> held_;
  QObject context_;
};

}  // namespace veltrane::testing
