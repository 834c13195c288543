#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrane {

// A UTF-16 code unit as the parser reads and writes it. Wide input may arrive
// as the bytes of a std::string; reading it through an aliasing type keeps
// that well-defined.
typedef char16_t JsonUnit __attribute__((may_alias));

// The first unit in from..end that is a or b, or end. Strings are most of a
// document, so the runs between quotes and backslashes are passed eight
// units at a time. Reads nothing at or past end.
inline const JsonUnit* FindEitherUnit(const JsonUnit* from, const JsonUnit* end, char16_t a,
                                      char16_t b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  while (end - from >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(units, va), _mm_cmpeq_epi16(units, vb));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    from += 8;
  }
#endif
  while (from < end && *from != a && *from != b) ++from;
  return from;
}

}  // namespace veltrane
