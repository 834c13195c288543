#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace veltrane {

// What a JD item's page and seller check said of it: the name, the
// category and the seller id. They change rarely, while the stock changes
// from check to check, so a check that finds them here asks the stock
// service alone: one request instead of three. Texts are system text.
struct JdItemFacts {
  std::string name;
  std::string category;
  std::string sellerId;
};

// The facts of each item, kept for `keepFor` after they were read. A keep of
// 0 keeps nothing: every check asks all three services. The probe forgets
// an item's facts as soon as the stock answer gives cause to doubt them (see
// JdProbe), so that the next check reads them afresh.
//
// At most kMostItems items are kept; past that the oldest facts make room,
// which only costs their next check the two requests. Time is passed
// in. Any thread; one mutex.
class ItemFactsCache {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::size_t kMostItems = 4096;

  explicit ItemFactsCache(std::chrono::seconds keepFor) : keepFor_(keepFor) {}
  ItemFactsCache(const ItemFactsCache&) = delete;
  ItemFactsCache& operator=(const ItemFactsCache&) = delete;

  [[nodiscard]] bool Keeps() const { return keepFor_.count() > 0; }
  // The facts of `id` read less than keepFor before `now`; nullopt otherwise.
  [[nodiscard]] std::optional<JdItemFacts> Fresh(const std::string& id, TimePoint now) const;
  void Keep(const std::string& id, JdItemFacts facts, TimePoint now);
  void Forget(const std::string& id);

 private:
  struct Entry {
    JdItemFacts facts;
    TimePoint read;
  };
  const std::chrono::seconds keepFor_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
};

}  // namespace veltrane
