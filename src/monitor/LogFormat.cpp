/*
 * Renders log entries and the board table as UTF-8 for output. Shop and user texts pass through
 * SafeUtf8, which settles line breaks and control characters, before a format adds its own line
 * ends. The JSON forms of an entry and of the board share JsonObject, so both have the same
 * fields.
 */
#include "monitor/LogFormat.h"

#include <ctime>

#include "push/JsonStringLiteral.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// System text as UTF-8 that drives no terminal: CR LF becomes `lineBreak`
// (so does a lone LF), every other C0 character, DEL and C1 a space.
std::string SafeUtf8(std::string_view systemText, std::string_view lineBreak) {
  const std::string utf8 = Utf8FromGbk(systemText);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Only the CR of a CR LF pair is dropped, and the LF then writes the break; a lone CR ends up
    // as a space below.
    if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    if (byte == '\n') {
      out.append(lineBreak);
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out.push_back(' ');
      ++i;
    } else {
      // Bytes of multi-byte characters are 0x80 or higher, so they pass unchanged.
      out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : utf8[i]);
    }
  }
  return out;
}

std::string UtcTimeText(DateTime time) {
  const auto ms = time.time_since_epoch().count();
  // Division truncates toward zero, so times before 1970 with a fraction need one second less. For
  // -1500 ms this gives -2 s, and the line below gives 500 ms, which together make -1.5 s.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm parts{};
  if (gmtime_r(&seconds, &parts) == nullptr) return "";
  char text[40];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
  return text;
}

std::string JsonField(std::string_view name, std::string_view systemText) {
  return "\"" + std::string(name) + "\":" + JsonStringLiteral(SafeUtf8(systemText, "\n"));
}

std::string JsonNull(std::string_view name) { return "\"" + std::string(name) + "\":null"; }

std::string JsonObject(const LogEntry& entry) {
  std::string out = "{\"time\":\"" + UtcTimeText(entry.time) + "\",\"kind\":\"";
  out += LogKindName(entry.kind);
  out += "\",";
  out += entry.shop
             ? std::string("\"shop\":\"") + (*entry.shop == Shop::kJd ? "jd" : "tmall") + "\""
             : JsonNull("shop");
  for (auto [name, value] : {std::pair{"id", &entry.id}, std::pair{"name", &entry.name},
                             std::pair{"link", &entry.link}}) {
    out += ",";
    out += value->empty() ? JsonNull(name) : JsonField(name, *value);
  }
  // Unlike the id, name and link, an empty text is written as an empty string, not null.
  out += "," + JsonField("text", entry.text) + "}\n";
  return out;
}

}  // namespace

std::optional<LogFormat> LogFormatFromName(std::string_view name) {
  if (name == "text") return LogFormat::kText;
  if (name == "line") return LogFormat::kLine;
  if (name == "json") return LogFormat::kJson;
  return std::nullopt;
}

std::string FormatLogEntry(const LogEntry& entry, LogFormat format) {
  switch (format) {
    case LogFormat::kText:
      return SafeUtf8(LogLineText(entry), "\n") + "\n";
    case LogFormat::kLine:
      // A text of "a", CR LF, "b" comes out as "a | b".
      return SafeUtf8(LogLineText(entry), " | ") + "\n";
    case LogFormat::kJson:
      return JsonObject(entry);
  }
  return {};
}

std::string FormatBoardTable(const std::vector<std::string>& lines, DateTime time,
                             LogFormat format) {
  if (format == LogFormat::kJson) {
    LogEntry board = NoteLogEntry(LogKind::kBoard, "");
    board.time = time;
    for (const std::string& line : lines) {
      // SafeUtf8 later turns each CR LF into a single line feed inside the JSON string.
      if (!board.text.empty()) board.text += "\r\n";
      board.text += line;
    }
    return JsonObject(board);
  }
  std::string out;
  // A break inside a table line becomes a space, so each element stays one row.
  for (const std::string& line : lines) out += SafeUtf8(line, " ") + "\n";
  return out;
}

}  // namespace veltrane
