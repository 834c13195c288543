#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// An argument of a JSON operation as UTF-16: from GBK system text (the text
// forms) or from UTF-16LE bytes (the wide forms, read up to their first NUL
// code unit; an odd last byte is dropped). Short texts stay in an inline
// buffer. Any bytes give a defined text: bad GBK and lone surrogates pass as
// the encoding layer decides. Not copyable: the view points into the object.
class WideText {
 public:
  enum class Form { kGbk, kWide };

  WideText(std::string_view text, Form form);
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  [[nodiscard]] std::u16string_view View() const {
    return {heap_.empty() ? inline_ : heap_.data(), size_};
  }

  // Results: GBK text, or UTF-16LE bytes followed by one NUL code unit.
  [[nodiscard]] static std::string ToGbk(std::u16string_view text);
  [[nodiscard]] static std::string ToWide(std::u16string_view text);

 private:
  static constexpr size_t kInline = 64;
  char16_t inline_[kInline];
  std::u16string heap_;
  size_t size_ = 0;
};

}  // namespace veltrane
