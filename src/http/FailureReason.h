#pragma once

#include <string>

#include "http/RequestOutcome.h"

namespace veltrane {

// Why a request failed, in the log's words (system text): "HTTP 503",
// "超时", … Only the program's own words: nothing of the answer is quoted.
// The probes name a failing shop with it and the pushes a failing channel,
// so both read alike. Pure; any thread.
[[nodiscard]] std::string FailureReason(const RequestOutcome& outcome);

}  // namespace veltrane
