#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shopsim/ShopTypes.h"

namespace veltrane {

// Everything the simulator serves from or records, behind one lock: item
// states, faults, latency, promotion answer, proxy login, the request log and
// the push posts. Shared by the ShopSimulator and its server threads; every
// member may be called from any thread. Getters return copies.
class ShopState {
 public:
  struct PromoSettings {
    std::string pin;                  // expected jxjpin; empty: any
    std::string ticket;               // expected tgt; empty: any
    std::optional<std::string> body;  // exact answer; nullopt: the link form
    std::string link;
  };
  struct ProxyLogin {
    std::string user;  // empty: no login asked for
    std::string password;
  };

  void SetJdItem(const std::string& id, const JdItemState& state);
  [[nodiscard]] JdItemState JdItem(const std::string& id) const;
  void SetTmallItem(const std::string& id, const TmallItemState& state);
  [[nodiscard]] TmallItemState TmallItem(const std::string& id) const;

  // The next item page requests of the item answer the schedule's entries
  // in turn; the last one then stays the item's state. For a JD item the
  // page's entry also answers the customer-service check and the stock
  // service until the next page request. Setting the item drops its
  // schedule.
  void SetJdSchedule(const std::string& id, JdSchedule schedule);
  void SetTmallSchedule(const std::string& id, TmallSchedule schedule);
  // What the next item page request of the item answers (its schedule's
  // next entry, else its state without a delay).
  [[nodiscard]] ScheduledAnswer<JdItemState> TakeJdPageAnswer(const std::string& id);
  [[nodiscard]] ScheduledAnswer<TmallItemState> TakeTmallPageAnswer(const std::string& id);

  void SetFault(const FaultScope& scope, const ShopFault& fault);
  void ClearFault(const FaultScope& scope);
  void ClearFaults();
  // The latest fault whose scope matches, if any.
  [[nodiscard]] std::optional<ShopFault> FaultFor(std::string_view path,
                                                  std::string_view itemId) const;
  void SetLatency(std::chrono::milliseconds latency);
  [[nodiscard]] std::chrono::milliseconds Latency() const;

  void SetPromoAccount(const std::string& pin, const std::string& ticket);
  void SetPromoLink(const std::string& link);
  void SetPromoBody(const std::string& body);
  [[nodiscard]] PromoSettings Promo() const;

  // What the push service answers; empty goes back to the usual
  // {"code":0,"message":"","data":{"errno":0}}.
  void SetPushAnswer(const std::string& body);
  [[nodiscard]] std::string PushAnswer() const;

  // Hook answers by path prefix: the longest prefix that starts the path
  // wins; one set again for the same prefix replaces it. Without any match,
  // HookAnswer's defaults.
  void SetHookAnswer(const std::string& pathPrefix, const HookAnswer& answer);
  [[nodiscard]] HookAnswer HookAnswerFor(std::string_view path) const;

  void SetProxyLogin(const std::string& user, const std::string& password);
  [[nodiscard]] ProxyLogin Proxy() const;

  // The log keeps the latest requests and posts only, so a long demo run or
  // benchmark does not grow without end; sequence numbers still count all.
  static constexpr size_t kMostRequests = 50000;
  static constexpr size_t kMostPushes = 10000;

  // Stores the request with the next sequence number and returns that number.
  std::uint64_t Record(RecordedRequest request);
  [[nodiscard]] std::vector<RecordedRequest> Requests() const;
  // How many requests were ever recorded, the ones dropped past the limit
  // and cleared ones included: cheap, for a test that polls for new ones.
  [[nodiscard]] std::uint64_t RequestCount() const;
  void ClearRequests();
  void AddPush(PushPost post);
  [[nodiscard]] std::vector<PushPost> PushPosts() const;
  void ClearPushPosts();

  void Reset();  // everything but the sequence counter, which never restarts

 private:
  struct FaultRule {
    FaultScope scope;
    ShopFault fault;
  };

  mutable std::mutex mutex_;
  std::map<std::string, JdItemState> jdItems_;
  std::map<std::string, TmallItemState> tmallItems_;
  std::map<std::string, std::deque<ScheduledAnswer<JdItemState>>> jdSchedules_;
  std::map<std::string, std::deque<ScheduledAnswer<TmallItemState>>> tmallSchedules_;
  std::vector<FaultRule> faults_;  // oldest first
  std::chrono::milliseconds latency_{0};
  PromoSettings promo_;
  std::string pushAnswer_;
  std::map<std::string, HookAnswer> hookAnswers_;  // by path prefix
  ProxyLogin proxy_;
  std::deque<RecordedRequest> requests_;
  std::uint64_t sequence_ = 0;
  std::deque<PushPost> pushes_;
};

}  // namespace veltrane
