/*
 * Lookups, stores and removals share one lock. A lookup treats a stale entry as missing but leaves
 * it in the map, where a later store replaces or evicts it.
 */
#include "monitor/ItemFactsCache.h"

#include <algorithm>

namespace veltrane {

std::optional<JdItemFacts> ItemFactsCache::Fresh(const std::string& id, TimePoint now) const {
  if (!Keeps()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  // With a keep of 60 s, facts 59 s old are returned and facts 60 s old are not; a read time later
  // than `now` also counts as missing.
  if (found == entries_.end() || now - found->second.read >= keepFor_ || now < found->second.read)
    return std::nullopt;
  return found->second.facts;
}

void ItemFactsCache::Keep(const std::string& id, JdItemFacts facts, TimePoint now) {
  if (!Keeps()) return;
  std::lock_guard lock(mutex_);
  // Replacing a known id adds no entry, so only a new id at the limit evicts, after a linear scan.
  if (entries_.size() >= kMostItems && !entries_.contains(id)) {
    const auto oldest = std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.read < b.second.read; });
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(id, Entry{std::move(facts), now});
}

void ItemFactsCache::Forget(const std::string& id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

}  // namespace veltrane
