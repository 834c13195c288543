#include "app/SecretProtection.h"

#include <sys/prctl.h>

namespace veltrane {

bool HoldsSecrets(const AppOptions& options, const Settings& settings) {
  return !options.headless || (options.presets.pushKey && !options.presets.pushKey->empty()) ||
         !settings.promoAccountPin.empty() || !settings.promoLoginTicket.empty() ||
         // A channel's address or token lets anyone push in the user's name.
         !settings.pushChannels.empty();
}

bool ProtectSecretsFromDumps() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace veltrane
