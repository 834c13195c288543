/*
 * Sends a shop request once the shop's pacer grants it and feeds the outcome back to that pacer.
 * Ask ends in a stop, a hold or a go, and only a go reaches WebRequest; Finished then comes first,
 * followed by ProxyFailed or Refused where the outcome calls for it. Callers must look at `held`
 * before `outcome`, since a held answer may belong to a request that was never sent.
 * NamesVerification and HeldCheck let a probe treat a page that arrived normally as a hold too.
 */
#include "probes/PacedRequest.h"

#include <chrono>

#include "http/FailureReason.h"
#include "http/RetryAfter.h"
#include "http/WebRequest.h"
#include "monitor/MonitorSession.h"
#include "monitor/ShopPacer.h"
#include "text/Encoding.h"
#include "text/TextHelpers.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

bool IsPushBack(const RequestOutcome& outcome) {
  return outcome.kind == RequestOutcome::Kind::kAnswered &&
         (outcome.status == 429 || outcome.status == 503);
}

// A failure that a proxy between the program and the shop is the likeliest
// cause of: no connection, a broken or silent one, a TLS failure, or the
// proxy refusing the login.
bool IsProxyFailure(const RequestOutcome& outcome) {
  using Kind = RequestOutcome::Kind;
  return outcome.kind == Kind::kTransport || outcome.kind == Kind::kTimeout ||
         outcome.kind == Kind::kTls || (outcome.kind == Kind::kAnswered && outcome.status == 407);
}

}  // namespace

PacedAnswer PacedRequest(MonitorSession& session, ShopPacer& pacer, std::size_t service,
                         const std::string& url, std::size_t maxBodyBytes) {
  PacedAnswer answer;
  const ShopPacer::Permit permit = pacer.Ask(service, [&session](std::chrono::nanoseconds length) {
    // Rounded up, so a wait of 1.2 ms becomes 2 ms; cutting the fraction off would end the wait
    // before the length the pacer asked for.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(length).count();
    return session.run.WaitForStop(Deadline::AfterMs(ms));
  });
  switch (permit.kind) {
    case ShopPacer::Permit::Kind::kStopped:
      // A stop is told through the outcome, not through `held`: the probe then takes its failure
      // path, where RequestFailed leaves the service's health alone.
      answer.outcome.kind = RequestOutcome::Kind::kCancelled;
      return answer;
    case ShopPacer::Permit::Kind::kHeld:
      answer.held = permit.reason;
      return answer;
    case ShopPacer::Permit::Kind::kGo:
      break;
  }
  answer.body = WebRequest(url, {.responseHeaders = &answer.headers,
                                 .proxy = permit.proxy,
                                 .outcome = &answer.outcome,
                                 .cancel = &session.run.Cancel(),
                                 .maxBodyBytes = maxBodyBytes,
                                 .transport = &session.transport});
  pacer.Finished(service);
  // With its last proxy set aside the shop waits as in a hold, and the
  // check says so instead of failing.
  if (!permit.proxy.empty() && IsProxyFailure(answer.outcome) &&
      pacer.ProxyFailed(permit.proxy, FailureReason(answer.outcome)))
    answer.held = ShopPacer::NoProxyReason();
  // The outcome stays an answered 429 or 503; setting `held` is what makes the probe leave before
  // RequestFailed can count it against the service.
  if (IsPushBack(answer.outcome)) {
    const auto now = std::chrono::system_clock::time_point(Now().time_since_epoch());
    pacer.Refused(service, RetryAfterDelay(answer.headers, now), FailureReason(answer.outcome));
    answer.held = FailureReason(answer.outcome);
  }
  return answer;
}

bool NamesVerification(const std::string& page) {
  static const std::string kVerify = SysText("验证");
  static const std::string kLogin = SysText("登录");
  for (const std::string& word : {kVerify, kLogin}) {
    // FindSubtext counts positions from 1, so a word at the very start of the page gives 1 and
    // still passes.
    if (FindSubtext(page, word) > 0) return true;
  }
  for (const char* word : {"captcha", "verify", "login"}) {
    if (FindSubtext(page, word, 1, true) > 0) return true;
  }
  return false;
}

CheckResult HeldCheck(const std::string& why) {
  return CheckResult::Of(CheckResult::Kind::kHeld, why);
}

}  // namespace veltrane
