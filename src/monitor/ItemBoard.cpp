/*
 * Keeps one row for each watched item and turns check results into the states that the labels,
 * names and summary are made from. Watch lays the rows out with JD first and Tmall after, and
 * jdCount_ marks the border by which Record and ShowHeld find a shop's rows. Rows change under the
 * mutex and the version is raised after it is released, so a reader that sees a new version also
 * finds the change behind it.
 */
#include "monitor/ItemBoard.h"

#include "text/Encoding.h"

namespace veltrane {
namespace {

// There is no default, so a compiler can warn of a kind left out. The last case breaks to the
// return below the switch, so every path gives a state.
ItemState StateOf(CheckResult::Kind kind) {
  using Kind = CheckResult::Kind;
  switch (kind) {
    case Kind::kBuyable:
      return ItemState::kInStock;
    case Kind::kNotBuyable:
      return ItemState::kNotBuyable;
    case Kind::kOffShelf:
      return ItemState::kOffShelf;
    case Kind::kSaleSoon:
      return ItemState::kSaleSoon;
    case Kind::kItemFailed:
      return ItemState::kItemFailing;
    case Kind::kHeld:
      return ItemState::kHeld;
    case Kind::kServiceFailed:
      break;
  }
  return ItemState::kServiceFailing;
}

bool IsFailing(ItemState state) {
  return state == ItemState::kItemFailing || state == ItemState::kServiceFailing;
}

// A check that saw nothing of the item: what the row showed stays, and why
// it saw nothing is shown beside the state.
bool SawNothing(ItemState state) { return IsFailing(state) || state == ItemState::kHeld; }

}  // namespace

std::string StateLabel(ItemState state, std::int64_t saleStartMs) {
  switch (state) {
    case ItemState::kNotChecked:
      return SysText("○ 未检查");
    case ItemState::kInStock:
      return SysText("✔ 有货");
    case ItemState::kNotBuyable:
      return SysText("✘ 无货");
    case ItemState::kOffShelf:
      return SysText("⊘ 已下架");
    case ItemState::kSaleSoon: {
      // HH:MM of the local start.
      const std::string time = TimeToText(DateTime(std::chrono::milliseconds(saleStartMs)));
      return SysText("◷ ") + time.substr(0, 5) + SysText(" 开售");
    }
    case ItemState::kItemFailing:
      return SysText("⚠ 商品出错");
    case ItemState::kHeld:
      return SysText("⏸ 暂停请求");
    case ItemState::kServiceFailing:
      break;
  }
  return SysText("⚡ 服务出错");
}

const char* ItemStateName(ItemState state) {
  switch (state) {
    case ItemState::kNotChecked:
      return "not-checked";
    case ItemState::kInStock:
      return "in-stock";
    case ItemState::kNotBuyable:
      return "not-buyable";
    case ItemState::kOffShelf:
      return "off-shelf";
    case ItemState::kSaleSoon:
      return "sale-soon";
    case ItemState::kItemFailing:
      return "item-failing";
    case ItemState::kHeld:
      return "held";
    case ItemState::kServiceFailing:
      break;
  }
  return "service-failing";
}

std::optional<ItemState> ItemStateFromName(std::string_view name) {
  // Goes through the enum by number and compares with ItemStateName, so the names stand in one
  // place only. A state added after kHeld would not be found until this bound moves.
  for (int state = 0; state <= static_cast<int>(ItemState::kHeld); ++state)
    if (name == ItemStateName(static_cast<ItemState>(state))) return static_cast<ItemState>(state);
  return std::nullopt;
}

void ItemBoard::Watch(const std::vector<std::string>& jdIds,
                      const std::vector<std::string>& tmallIds,
                      const std::vector<std::string>& jdLinks,
                      const std::vector<std::string>& tmallLinks) {
  // Built without the lock and then moved in together with the JD count, so a reader or a check
  // sees the old board or the new one, never a mixture.
  std::vector<BoardRow> rows;
  rows.reserve(jdIds.size() + tmallIds.size());
  auto add = [&rows](Shop shop, const std::vector<std::string>& ids,
                     const std::vector<std::string>& links) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      BoardRow row;
      row.shop = shop;
      row.id = ids[i];
      if (i < links.size()) row.link = links[i];
      rows.push_back(std::move(row));
    }
  };
  add(Shop::kJd, jdIds, jdLinks);
  add(Shop::kTmall, tmallIds, tmallLinks);
  {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
    jdCount_ = jdIds.size();
  }
  ++version_;
}

void ItemBoard::Record(Shop shop, int index, const CheckResult& result, DateTime now) {
  std::optional<BoardRow> changed;
  {
    std::lock_guard lock(mutex_);
    const std::size_t count = shop == Shop::kJd ? jdCount_ : rows_.size() - jdCount_;
    if (index < 1 || static_cast<std::size_t>(index) > count) return;
    // With 3 JD items, Tmall item 2 is at 3 + 2 - 1, so rows_[4].
    BoardRow& row = rows_[(shop == Shop::kJd ? 0 : jdCount_) + static_cast<std::size_t>(index) - 1];
    // Counted before the check's age is looked at, so a check that ended late counts too.
    ++row.checks;
    row.lastCheck = now;
    // A check that began before the one shown ended late: what it saw is
    // older than what the row shows.
    if (row.shownCheck == 0 || result.check == 0 || result.check > row.shownCheck) {
      // With check 7 shown, check 5 is only counted, while check 8 is shown and becomes the new
      // mark. A result numbered 0 is shown whatever came before it and leaves the mark alone, so
      // later numbered checks still compare with the last numbered one.
      if (result.check != 0) row.shownCheck = result.check;
      const ItemState state = StateOf(result.kind);
      // Moves only when the state changes or has no time yet, so it tells how long the state has
      // lasted, while lastCheck moves with each check.
      if (state != row.state || !row.stateSince) row.stateSince = now;
      row.state = state;
      row.reason = result.reason;
      row.saleStartMs = state == ItemState::kSaleSoon ? result.saleStartMs : 0;
      // A failure or a hold shows nothing new of the item: what was seen stays.
      if (!SawNothing(state)) {
        // An answer without a name keeps the last one seen, but price and stock are replaced even
        // by empty texts.
        if (!result.name.empty()) row.name = result.name;
        row.price = result.price;
        row.stock = result.stock;
      }
      // Copied while the lock is held, because another check or Watch may change the row as soon
      // as it is released. Without an observer the copy is spared.
      if (observer_) changed = row;
    }
  }
  ++version_;
  if (changed) observer_(*changed);
}

void ItemBoard::ShowHeld(Shop shop, const std::string& reason, DateTime now) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t from = shop == Shop::kJd ? 0 : jdCount_;
    const std::size_t to = shop == Shop::kJd ? jdCount_ : rows_.size();
    for (std::size_t i = from; i < to; ++i) {
      BoardRow& row = rows_[i];
      // The same hold reported again changes nothing, so the version stays and readers do not
      // redraw.
      if (row.state == ItemState::kHeld && row.reason == reason) continue;
      // A new reason for a hold already shown keeps its starting time. Name, price, stock and
      // shownCheck are left alone too, so the next newer check takes the row over as usual.
      if (row.state != ItemState::kHeld) row.stateSince = now;
      row.state = ItemState::kHeld;
      row.reason = reason;
      row.saleStartMs = 0;
      changed = true;
    }
  }
  if (changed) ++version_;
}

std::vector<BoardRow> ItemBoard::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

ItemBoard::Tally ItemBoard::Count() const {
  Tally tally;
  // One lock spans the whole loop, so the parts add up to the rows of a single moment.
  std::lock_guard lock(mutex_);
  for (const BoardRow& row : rows_) {
    switch (row.state) {
      case ItemState::kNotChecked:
        ++tally.notChecked;
        break;
      case ItemState::kInStock:
        ++tally.inStock;
        break;
      case ItemState::kNotBuyable:
      case ItemState::kOffShelf:
      case ItemState::kSaleSoon:
        ++tally.notBuyable;
        break;
      case ItemState::kItemFailing:
      case ItemState::kServiceFailing:
        ++tally.failing;
        break;
      case ItemState::kHeld:
        ++tally.held;
        break;
    }
  }
  return tally;
}

std::string BoardSummary(const ItemBoard::Tally& tally) {
  std::string line;
  // Puts the separator in front only when something is already there, so skipped parts leave no
  // gap: 3 in stock, 0 not buyable and 1 failing give "3 有货 · 1 失败".
  auto part = [&](int count, const char* words) {
    if (count == 0) return;
    if (!line.empty()) line += SysText(" · ");
    line += std::to_string(count) + SysText(words);
  };
  part(tally.inStock, " 有货");
  part(tally.notBuyable, " 无货");
  part(tally.failing, " 失败");
  part(tally.held, " 暂停");
  part(tally.notChecked, " 未检查");
  return line.empty() ? SysText("没有商品") : line;
}

}  // namespace veltrane
