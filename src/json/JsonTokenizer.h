#pragma once

#include <cstddef>
#include <cstdint>

#include "json/JsonToken.h"
#include "json/JsonUnits.h"

namespace veltrane {

// Cuts UTF-16 JSON text into tokens, one per call, for JsonTreeBuilder. The
// parser is lenient where the shops' answers need it (unquoted keys, single
// quotes, white space inside values), so where a token ends depends on where
// it stands; the builder says where with each call.
//
// Between tokens white space and NUL units are passed over; right after a
// colon only white space is, and a NUL belongs to the value. Inside a key
// or value, white space is passed over without being counted. Quotes are
// double or single; a backslash takes the next unit along (the next five
// after "\u", whatever they are), inside quotes and out, so an escaped quote
// neither opens nor closes a string.
//
// Never allocates and never fails: text that cannot be read comes out as a
// kMisplaced or kUnclosedQuote token, or as a kValue the builder refuses.
// Reads only text[0, length). Borrows the text, which must outlive the
// tokenizer. One thread. The methods are defined here so that the builder's
// loop compiles them inline.
class JsonTokenizer {
 public:
  enum class Place : uint8_t {
    kOutside,      // outside every container
    kArray,        // in an array: an element, a comma or "]" comes next
    kObject,       // in an object: a key, a comma or "}" comes next
    kMemberValue,  // right after a member's colon
  };

  JsonTokenizer(const JsonUnit* text, size_t length) : t_(text), n_(length) {}

  // The next token from where the last one ended.
  //   kOutside:     kBeginObject, kBeginArray, kOutside, kEndOfText.
  //   kArray:       kBeginObject, kBeginArray, kEndArray, kComma, kValue,
  //                 kEndOfText; kMisplaced, kUnclosedQuote.
  //   kObject:      kBeginObject, kBeginArray, kEndObject, kComma, kColon,
  //                 kKey, kEndOfText; kMisplaced, kUnclosedQuote. A key is
  //                 always followed by kColon, kEndObject, kComma or
  //                 kEndOfText.
  //   kMemberValue: kBeginObject, kBeginArray, kValue (perhaps empty);
  //                 kMisplaced, kUnclosedQuote.
  // A value or key ends before the comma or closing bracket that ends it,
  // which is the next token. A bracket ends a value only when it is the
  // container's own: "}" is part of a value in an array, "]" of one in an
  // object, and a colon of any value.
  JsonToken Next(Place place) {
    using Kind = JsonToken::Kind;
    if (place == Place::kMemberValue) return Value(u'}');
    while (at_ < n_ && IsSeparator(t_[at_])) ++at_;
    if (at_ == n_) return {Kind::kEndOfText, n_, 0};
    switch (t_[at_]) {
      case u'{':
        return Take(Kind::kBeginObject);
      case u'[':
        return Take(Kind::kBeginArray);
      case u']':
        if (place == Place::kArray) return Take(Kind::kEndArray);
        break;
      case u'}':
        if (place == Place::kObject) return Take(Kind::kEndObject);
        break;
      case u',':
        if (place != Place::kOutside) return Take(Kind::kComma);
        break;
      case u':':
        if (place == Place::kObject) return Take(Kind::kColon);
        break;
      default:
        break;
    }
    switch (place) {
      case Place::kArray:
        return Value(u']');
      case Place::kObject:
        return Key();
      default:
        return Outside();
    }
  }

 private:
  // NUL, tab, LF, CR and space, as one test of a bit mask.
  static bool IsSeparator(char16_t c) { return c <= 0x20 && ((0x100002601ull >> c) & 1) != 0; }

  JsonToken Take(JsonToken::Kind kind) { return {kind, at_++, 1}; }

  JsonToken Misplaced(size_t i) {
    at_ = i;
    return {JsonToken::Kind::kMisplaced, i, 0};
  }

  // Units an escape at i spans, cut short by the text's end.
  size_t EscapeUnits(size_t i) const {
    size_t units = i + 1 < n_ && t_[i + 1] == u'u' ? 6 : 2;
    return units < n_ - i ? units : n_ - i;
  }

  // The one scan of a quoted run, for keys and values alike: the position
  // of the quote that closes the one at open, or n_ when the text ends first.
  size_t ClosingQuote(size_t open) const {
    char16_t quote = t_[open];
    size_t i = open + 1;
    for (;;) {
      i = static_cast<size_t>(FindEitherUnit(t_ + i, t_ + n_, quote, u'\\') - t_);
      if (i == n_ || t_[i] == quote) return i;
      i += EscapeUnits(i);
    }
  }

  // An element or member value, up to a comma, close (the container's own
  // bracket) or the text's end. Its white-space and escape cases are the
  // same as Key's; they stay written out in each loop because a shared
  // helper measured 20% slower on whole documents.
  JsonToken Value(char16_t close) {
    using Kind = JsonToken::Kind;
    size_t i = at_, from = i, length = 0;
    while (i < n_) {
      char16_t c = t_[i];
      switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
          if (length == 0) from = i + 1;
          ++i;
          continue;
        case u'\\': {
          size_t units = EscapeUnits(i);
          length += units;
          i += units;
          continue;
        }
        case u'"':
        case u'\'': {
          size_t quote = ClosingQuote(i);
          if (quote == n_) {
            at_ = n_;
            return {Kind::kUnclosedQuote, from, length + (n_ - i)};
          }
          length += quote + 1 - i;
          i = quote + 1;
          continue;
        }
        case u'{':
        case u'[':
          // A container is a value only where no other value has begun.
          if (length > 0) return Misplaced(i);
          at_ = i;
          return Take(c == u'{' ? Kind::kBeginObject : Kind::kBeginArray);
        case u',':
          break;
        default:
          if (c == close) break;
          ++length;
          ++i;
          continue;
      }
      break;
    }
    at_ = i;
    return {Kind::kValue, from, length};
  }

  // A member name, quoted or not, up to its colon, "}", comma or the text's
  // end. Nothing but white space may follow a quoted name, except that an
  // escape was always let through, and after an empty name ("") a second
  // quoted part holding only escapes.
  JsonToken Key() {
    using Kind = JsonToken::Kind;
    size_t i = at_, from = i, length = 0;
    bool closed = false;
    while (i < n_) {
      char16_t c = t_[i];
      switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
          if (length == 0) from = i + 1;
          ++i;
          continue;
        case u'\\': {
          size_t units = EscapeUnits(i);
          length += units;
          i += units;
          continue;
        }
        case u'"':
        case u'\'': {
          if (length > 0) return Misplaced(i);
          size_t quote = ClosingQuote(i);
          if (closed) {
            size_t plain = FirstPlainUnit(i + 1, quote);
            if (plain < quote) return Misplaced(plain);
          }
          from = i + 1;
          length = quote - from;
          if (quote == n_) {
            at_ = n_;
            return {Kind::kUnclosedQuote, from, length};
          }
          closed = true;
          i = quote + 1;
          continue;
        }
        case u'{':
        case u'[':
          return Misplaced(i);
        case u':':
        case u'}':
        case u',':
          break;
        default:
          if (closed) return Misplaced(i);
          ++length;
          ++i;
          continue;
      }
      break;
    }
    at_ = i;
    return {Kind::kKey, from, length};
  }

  // Text outside every container: read as one token by the builder, however
  // far it goes.
  JsonToken Outside() {
    size_t from = at_;
    at_ = static_cast<size_t>(FindEitherUnit(t_ + from, t_ + n_, u'{', u'[') - t_);
    return {JsonToken::Kind::kOutside, from, at_ - from};
  }

  // The first unit in [from, end) that does not belong to an escape, or end.
  size_t FirstPlainUnit(size_t from, size_t end) const {
    for (size_t k = from; k < end; k += EscapeUnits(k)) {
      if (t_[k] != u'\\') return k;
    }
    return end;
  }

  const JsonUnit* t_;
  size_t n_;
  size_t at_ = 0;
};

}  // namespace veltrane
