/*
 * Turns an argument into UTF-16 once, in the constructor, and turns results back into bytes. Up to
 * 64 units of wide or ASCII text stay in the object; other text goes to the heap string, whose
 * emptiness tells View() which one to read.
 */
#include "json/WideText.h"

#include "text/Encoding.h"

namespace veltrane {

WideText::WideText(std::string_view text, Form form) {
  if (form == Form::kWide) {
    size_t units = text.size() / 2;
    size_t n = 0;
    // Joins the low byte and the high byte by hand, so neither the host's byte order nor the
    // alignment of the text matters; the unsigned casts stop bytes from 0x80 up from
    // sign-extending.
    auto unitAt = [&](size_t k) {
      return static_cast<char16_t>(static_cast<unsigned char>(text[2 * k]) |
                                   (static_cast<unsigned char>(text[2 * k + 1]) << 8));
    };
    while (n < units && unitAt(n) != 0) ++n;
    char16_t* out = inline_;
    if (n > kInline) {
      heap_.resize(n);
      out = heap_.data();
    }
    for (size_t k = 0; k < n; ++k) out[k] = unitAt(k);
    size_ = n;
    return;
  }
  // Text arguments are NUL-terminated texts: a NUL byte ends them.
  text = text.substr(0, text.find('\0'));
  bool ascii = text.size() <= kInline;
  for (size_t k = 0; ascii && k < text.size(); ++k)
    ascii = static_cast<unsigned char>(text[k]) < 0x80;
  // ASCII bytes have the same values in GBK and UTF-16, so widening them is enough.
  if (ascii) {
    for (size_t k = 0; k < text.size(); ++k) inline_[k] = static_cast<char16_t>(text[k]);
    size_ = text.size();
    return;
  }
  heap_ = Utf16FromGbk(text);
  size_ = heap_.size();
  // An empty conversion leaves heap_ empty, and View() then reads inline_.
}

std::string WideText::ToGbk(std::u16string_view text) { return GbkFromUtf16(text); }

std::string WideText::ToWide(std::u16string_view text) {
  std::string bytes = Utf16LeBytes(text);
  bytes.append(2, '\0');
  return bytes;
}

}  // namespace veltrane
