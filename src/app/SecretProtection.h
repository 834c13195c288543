#pragma once

#include "app/AppOptions.h"
#include "settings/Settings.h"

namespace veltrane {

// Whether this program start holds a secret in memory, or may come to: the
// window (the push key can be typed at any time), a push key given on the
// command line or in a file, the promotion account values, or push
// channels (their addresses and tokens).
[[nodiscard]] bool HoldsSecrets(const AppOptions& options, const Settings& settings);

// Makes the process non-dumpable: no core file, and no other process of the
// same user can read its memory or attach to it, so a secret it holds stays
// in it. True when that took effect.
bool ProtectSecretsFromDumps();

}  // namespace veltrane
