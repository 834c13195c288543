#pragma once

namespace veltrane {

// Initialises libcurl for the process once, whichever thread asks first; later
// calls only report the outcome. False when libcurl could not initialise, and
// then no curl handle may be made. libcurl is never cleaned up: worker threads
// may still hold handles while the process exits.
[[nodiscard]] bool EnsureCurlGlobalInit();

}  // namespace veltrane
