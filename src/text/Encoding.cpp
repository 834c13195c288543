/*
 * Converts text between GB18030, UTF-8 and UTF-16, and measures single characters for callers that
 * walk the bytes. Conversions to or from GB18030 first try an ASCII shortcut, then hand the text
 * to this thread's iconv descriptor with a skip function that says how far to move past a
 * character it refused. The two conversions between UTF-8 and UTF-16 are computed by hand and use
 * no descriptor. For iconv, UTF-16 is viewed as little-endian bytes on the way in and rebuilt from
 * them on the way out.
 */
#include "text/Encoding.h"

#include <bit>
#include <cstdint>

#include "text/IconvHandle.h"

namespace veltrane {
namespace {

static_assert(std::endian::native == std::endian::little,
              "UTF-16LE byte views assume a little-endian machine");

// GB18030, not GBK: it leaves every GBK byte sequence as it is and encodes
// the rest of Unicode too (in four bytes), so a shop's emoji or a rare
// character reaches the window and the phone instead of a "?".
constexpr const char* kGbk = "GB18030";
constexpr char16_t kQuestion = u'?';

// Text made only of bytes below 0x80 is the same in GB18030 and UTF-8, so callers copy it
// unchanged. Empty text counts as ASCII and never reaches a converter.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string_view AsBytes(std::u16string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

// Each unit is its low byte, then its high byte: 2D 4E gives U+4E2D. The casts to unsigned char
// keep a byte from 0x80 up from being sign-extended over the other half.
std::u16string FromBytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

// A bad system-text character spans its lead byte only, unless the text
// ends inside a four-byte form: the next byte may start a good character,
// and skipping one byte at a time always ends.
size_t SkipSystemChar(std::string_view rest) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
  auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  // At the end of the text, 81 30 is one cut-off character and gives one "?". In 81 30 41 the
  // third byte is no lead byte, so only 81 is skipped and "0A" survives.
  if (rest.size() == 2 && isLead(byte(0)) && isDigit(byte(1))) return 2;
  if (rest.size() == 3 && isLead(byte(0)) && isDigit(byte(1)) && isLead(byte(2))) return 3;
  return 1;
}

// A bad UTF-8 sequence spans the longest start of a well-formed character
// it has (one "?" for a character cut off at the end), else one byte.
size_t SkipUtf8Char(std::string_view rest) {
  // A well-formed character that the converter still refused is skipped whole, which gives one "?"
  // instead of one per byte.
  const size_t n = Utf8CharLength(rest);
  if (n != 0) return n;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  size_t k = 1;
  // Stops at the first byte that cannot continue the sequence, since it may begin a good
  // character: E4 BD 41 skips two bytes and keeps "A". A byte that cannot lead leaves length at 0,
  // so it goes alone.
  while (k < length && k < rest.size()) {
    const unsigned char c = byte(k);
    if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) break;
    ++k;
  }
  return k;
}

// A surrogate pair goes as one character of four bytes. A lone surrogate or any other unit takes
// two, never one, which keeps the rest of the input aligned on whole units.
size_t SkipUtf16Char(std::string_view rest) {
  if (rest.size() >= 4) {
    auto unit = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(rest[i]) |
                                   (static_cast<unsigned char>(rest[i + 1]) << 8));
    };
    unsigned hi = unit(0), lo = unit(2);
    if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) return 4;
  }
  return 2;
}

enum class Direction { kUtf8ToGbk, kGbkToUtf8, kGbkToUtf16, kUtf16ToGbk };

// The first call on a thread constructs all four handles, whichever direction it asks for, because
// control passes their declarations before the switch. The reference belongs to the calling thread
// and must not be handed to another.
const IconvHandle& Converter(Direction direction) {
  // One descriptor per direction and thread: iconv_open costs far more than
  // a short conversion, and descriptors must not be shared between threads.
  thread_local IconvHandle utf8ToGbk(kGbk, "UTF-8");
  thread_local IconvHandle gbkToUtf8("UTF-8", kGbk);
  thread_local IconvHandle gbkToUtf16("UTF-16LE", kGbk);
  thread_local IconvHandle utf16ToGbk(kGbk, "UTF-16LE");
  switch (direction) {
    case Direction::kUtf8ToGbk:
      return utf8ToGbk;
    case Direction::kGbkToUtf8:
      return gbkToUtf8;
    case Direction::kGbkToUtf16:
      return gbkToUtf16;
    case Direction::kUtf16ToGbk:
      break;
  }
  return utf16ToGbk;
}

}  // namespace

size_t SystemCharLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  if (!isLead(byte(0)) || text.size() < 2) return 1;
  const unsigned char second = byte(1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (!isDigit(second) || text.size() < 4 || !isLead(byte(2)) || !isDigit(byte(3))) return 1;
  // Four-byte forms stand for U+0080-U+FFFF (those without a two-byte form)
  // and U+10000-U+10FFFF; the ones between and after stand for nothing, and
  // the converter takes their lead byte alone.
  const long index =
      (((byte(0) - 0x81L) * 10 + (second - 0x30)) * 126 + (byte(2) - 0x81)) * 10 + (byte(3) - 0x30);
  // The index reads the four bytes as a mixed-base number whose last three places hold 10, 126 and
  // 10 values: 84 31 A4 39 is ((3 * 10 + 1) * 126 + 35) * 10 + 9 = 39419.
  constexpr long kLastBmp = 39419;           // 84 31 A4 39: U+FFFF
  constexpr long kFirstSupplement = 189000;  // 90 30 81 30: U+10000
  constexpr long kLastSupplement = kFirstSupplement + 0x10FFFF - 0x10000;
  return index <= kLastBmp || (index >= kFirstSupplement && index <= kLastSupplement) ? 4 : 1;
}

size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the 0x800 where three-byte forms begin, and F4 90 80 80 decodes
  // to 0x110000, so both are refused. Two-byte forms need no such test, as their leads start at
  // C2.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// If the descriptor could not be opened, Convert returns an empty string, while pure ASCII still
// comes through.
std::string GbkFromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Converter(Direction::kUtf8ToGbk).Convert(utf8, "?", SkipUtf8Char);
}

std::string Utf8FromGbk(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return Converter(Direction::kGbkToUtf8).Convert(gbk, "?", SkipSystemChar);
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  if (IsAscii(gbk)) return std::u16string(gbk.begin(), gbk.end());
  // The replacement must be a whole UTF-16 unit, so its length is spelled out: a view of the
  // literal alone would end at the zero byte, and a one-byte "?" would shift every later unit by
  // half.
  return FromBytes(
      Converter(Direction::kGbkToUtf16).Convert(gbk, std::string_view("?\0", 2), SkipSystemChar));
}

std::string GbkFromUtf16(std::u16string_view utf16) {
  bool ascii = true;
  for (char16_t c : utf16) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string out(utf16.size(), '\0');
    for (size_t i = 0; i < utf16.size(); ++i) out[i] = static_cast<char>(utf16[i]);
    return out;
  }
  return Converter(Direction::kUtf16ToGbk).Convert(AsBytes(utf16), "?", SkipUtf16Char);
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    size_t n = Utf8CharLength(utf8);
    if (n == 0) {
      out.push_back(kQuestion);
      utf8.remove_prefix(1);
      continue;
    }
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])); };
    uint32_t cp = n == 1   ? b(0)
                  : n == 2 ? ((b(0) & 0x1F) << 6) | (b(1) & 0x3F)
                  : n == 3 ? ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)
                           : ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                                 (b(3) & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: its upper ten bits, 0x3D, give D83D and its
      // lower ten, 0x200, give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    utf8.remove_prefix(n);
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  // Three bytes per unit is the most that can be needed, since a surrogate pair makes four bytes
  // out of two units.
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      out.push_back('?');
      continue;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf16LeBytes(std::u16string_view utf16) { return std::string(AsBytes(utf16)); }

std::u16string Utf16FromLeBytes(std::string_view bytes) { return FromBytes(std::string(bytes)); }

}  // namespace veltrane
