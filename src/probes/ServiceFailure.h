#pragma once

#include <string>

#include "http/RequestOutcome.h"

namespace veltrane {

class ServiceHealth;

// Why a request failed, in the log's words (system text): "HTTP 503",
// "超时", … Only the program's own words: nothing of the answer is quoted.
[[nodiscard]] std::string FailureReason(const RequestOutcome& outcome);

// True when the request failed (no answer, or a status other than 2xx); the
// service's health is then told why, unless a stop abandoned the request. A request that succeeded
// tells the health nothing yet: only the caller knows whether the answer was usable.
[[nodiscard]] bool RequestFailed(ServiceHealth& health, const RequestOutcome& outcome);

}  // namespace veltrane
