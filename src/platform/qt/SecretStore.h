#pragma once

#include <functional>
#include <string>

namespace veltrane {

// Where the window keeps the push key between two starts of the program: the
// desktop's keyring, or a stand-in in the tests. Every answer comes later, on
// the window's thread, never inside the call; a store that is destroyed
// first gives no answer at all. Window's thread only.
class SecretStore {
 public:
  enum class Found { kKey, kNoKey, kNoKeyring };
  // The key is UTF-8 and only meaningful with Found::kKey.
  using ReadDone = std::function<void(Found found, const std::string& key)>;
  // True when the keyring took the change.
  using ChangeDone = std::function<void(bool done)>;

  virtual ~SecretStore() = default;
  virtual void Read(ReadDone done) = 0;
  virtual void Write(const std::string& key, ChangeDone done) = 0;
  // Removing a key that is not there is done too.
  virtual void Remove(ChangeDone done) = 0;
};

}  // namespace veltrane
