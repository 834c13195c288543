#pragma once

// Sets or removes an environment variable for the rest of a scope and puts
// back what it was. Tests that use it must not run threads that read the
// environment meanwhile.

#include <cstdlib>
#include <optional>
#include <string>

namespace veltrane::testing {

class ScopedVariable {
 public:
  // value nullptr: the variable is removed.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace veltrane::testing
