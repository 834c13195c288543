/*
 * Carries optional start values into the window's controls and parses two of the arguments they
 * can come from. A value that is not set leaves its control alone, and OverlayPresets merges two
 * sets before they are applied.
 */
#include "monitor/ControlPresets.h"

#include "monitor/RegionTable.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Joins in UTF-8 and converts once at the end. An empty list gives an empty text, which clears the
// box.
std::string JoinLines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += "\r\n";
    text += item;
  }
  return GbkFromUtf8(text);
}

}  // namespace

// Leaves regionRow out: ApplyRegionPreset has to be called for it.
void ApplyPresets(WindowModel& model, const ControlPresets& p) {
  if (p.jdItems) model.SetText(Control::编辑框1, JoinLines(*p.jdItems));
  if (p.tmallItems) model.SetText(Control::编辑框2, JoinLines(*p.tmallItems));
  if (p.intervalMs) model.SetText(Control::编辑框3, std::to_string(*p.intervalMs));
  if (p.threads) model.SetText(Control::编辑框4, std::to_string(*p.threads));
  if (p.openBrowser) model.SetChecked(Control::选择框1, *p.openBrowser);
  if (p.playSound) model.SetChecked(Control::选择框2, *p.playSound);
  if (p.sendPush) model.SetChecked(Control::选择框3, *p.sendPush);
  if (p.pushKey) model.SetText(Control::编辑框5, GbkFromUtf8(*p.pushKey));
}

void ApplyRegionPreset(WindowModel& model, const ControlPresets& p) {
  if (p.regionRow) model.SelectItem(Control::组合框1, *p.regionRow);
}

// Splits at commas and line feeds, trims blanks and the CR of a CR LF, and drops empty parts: "12,
// 34,,56" gives "12", "34" and "56". Order and duplicates are kept.
std::vector<std::string> SplitIdArgument(const std::string& text) {
  std::vector<std::string> ids;
  std::string current;
  auto flush = [&] {
    std::size_t first = current.find_first_not_of(" \t\r");
    std::size_t last = current.find_last_not_of(" \t\r");
    if (first != std::string::npos) ids.push_back(current.substr(first, last - first + 1));
    current.clear();
  };
  for (char c : text) {
    if (c == ',' || c == '\n') {
      flush();
    } else {
      current.push_back(c);
    }
  }
  // The last id has no separator after it.
  flush();
  return ids;
}

// Takes a province name exactly as in the table, or a row number counted from 1; the result counts
// from 0, so "1" gives 0 and "0" is refused.
std::optional<int> RegionRowFromArgument(const std::string& text) {
  for (std::size_t i = 0; i < kRegionTable.size(); ++i)
    if (text == kRegionTable[i].provinceName) return static_cast<int>(i);
  // At most two characters, all digits, so std::stoi can neither throw nor see a sign.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int row = std::stoi(text);
  if (row < 1 || row > static_cast<int>(kRegionCount)) return std::nullopt;
  return row - 1;
}

// Values set in `over` win, the rest stay as in `base`. A new preset field needs its own line
// here, or its override is lost.
ControlPresets OverlayPresets(const ControlPresets& base, const ControlPresets& over) {
  ControlPresets out = base;
  auto take = [](auto& to, const auto& from) {
    // Tests whether a value is present, not what it is, so a checkbox set to false still replaces
    // true.
    if (from) to = from;
  };
  take(out.jdItems, over.jdItems);
  take(out.tmallItems, over.tmallItems);
  take(out.regionRow, over.regionRow);
  take(out.intervalMs, over.intervalMs);
  take(out.threads, over.threads);
  take(out.openBrowser, over.openBrowser);
  take(out.playSound, over.playSound);
  take(out.sendPush, over.sendPush);
  take(out.pushKey, over.pushKey);
  return out;
}

}  // namespace veltrane
