/*
 * Builds log entries and turns them into a display line or a flat byte record and back. Packing
 * and unpacking walk the same fields in the same order and widths, so a change to one needs the
 * same change in the other. Unpacking checks lengths and ranges as it goes and hands over the
 * result only at the end.
 */
#include "monitor/LogEntry.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// Marks an absent shop in the record's shop byte, so no Shop enumerator may take this value.
constexpr std::uint8_t kNoShop = 0xFF;
// Must name the last enumerator: unpacking refuses higher kinds, so a kind added after it would be
// packed but never read back.
constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(LogKind::kBoard);

template <typename Value>
void AppendRaw(std::string& out, Value value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

template <typename Value>
bool TakeRaw(std::string_view& in, Value& value) {
  if (in.size() < sizeof value) return false;
  // The view may start at any address once texts of odd length precede it, so the bytes are copied
  // instead of being read through a cast pointer.
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

bool TakeText(std::string_view& in, std::string& text) {
  std::uint32_t length = 0;
  // The length is compared with what is left before any text is taken. On failure the view may
  // already have moved past the length, so a caller has to give up the whole record.
  if (!TakeRaw(in, length) || in.size() < length) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::string_view LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::kNote:
      return "note";
    case LogKind::kAlert:
      return "alert";
    case LogKind::kSaleSoon:
      return "sale-soon";
    case LogKind::kItemFailed:
      return "item-failed";
    case LogKind::kService:
      return "service";
    case LogKind::kPass:
      return "pass";
    case LogKind::kPush:
      return "push";
    case LogKind::kRefused:
      return "refused";
    case LogKind::kBoard:
      return "board";
  }
  // Reached only by a value outside the enumerators.
  return "note";
}

LogEntry ItemLogEntry(LogKind kind, Shop shop, std::string id, std::string name, std::string link,
                      std::string text) {
  LogEntry entry = NoteLogEntry(kind, std::move(text), shop);
  entry.id = std::move(id);
  entry.name = std::move(name);
  entry.link = std::move(link);
  return entry;
}

LogEntry NoteLogEntry(LogKind kind, std::string text, std::optional<Shop> shop) {
  LogEntry entry;
  entry.kind = kind;
  entry.shop = shop;
  entry.text = std::move(text);
  return entry;
}

std::string LogLineText(const LogEntry& entry) {
  static const std::string kColon = SysText("：");
  return TimeToText(entry.time) + kColon + entry.text;
}

// The record is only ever read back by the same process: native byte order,
// the time as milliseconds, one byte each for the kind and the shop, then
// each text behind its 32-bit length.
std::string PackLogEntry(const LogEntry& entry) {
  std::string out;
  // The fixed part is 8 + 2 + 4 * 4 = 26 bytes, which is also the whole size of an entry with four
  // empty texts.
  out.reserve(sizeof(std::int64_t) + 2 + 4 * sizeof(std::uint32_t) + entry.id.size() +
              entry.name.size() + entry.link.size() + entry.text.size());
  AppendRaw(out, static_cast<std::int64_t>(entry.time.time_since_epoch().count()));
  AppendRaw(out, static_cast<std::uint8_t>(entry.kind));
  AppendRaw(out, entry.shop ? static_cast<std::uint8_t>(*entry.shop) : kNoShop);
  for (const std::string* text : {&entry.id, &entry.name, &entry.link, &entry.text}) {
    AppendRaw(out, static_cast<std::uint32_t>(text->size()));
    out.append(*text);
  }
  return out;
}

bool UnpackLogEntry(std::string_view record, LogEntry& entry) {
  std::int64_t ms = 0;
  std::uint8_t kind = 0;
  std::uint8_t shop = 0;
  // Filled apart from `entry`, so that a failure halfway leaves the caller's entry as it was.
  LogEntry read;
  if (!TakeRaw(record, ms) || !TakeRaw(record, kind) || !TakeRaw(record, shop)) return false;
  // Checked before the casts below, so that no byte becomes an enumerator that does not exist;
  // shop bytes between kTmall and kNoShop are refused too.
  if (kind > kLastKind || (shop != kNoShop && shop > static_cast<std::uint8_t>(Shop::kTmall)))
    return false;
  for (std::string* text : {&read.id, &read.name, &read.link, &read.text})
    if (!TakeText(record, *text)) return false;
  // Bytes left over after the fourth text mean the record was not packed here.
  if (!record.empty()) return false;
  read.time = DateTime(std::chrono::milliseconds(ms));
  read.kind = static_cast<LogKind>(kind);
  if (shop != kNoShop) read.shop = static_cast<Shop>(shop);
  entry = std::move(read);
  return true;
}

}  // namespace veltrane
