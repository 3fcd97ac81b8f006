// The C run-time's wide-string functions on the device's 16-bit characters, and their _tcs names.
// They take char16_t, so they overload the host's own wide-character versions and never clash with them.
//
// The printf family follows Microsoft's wide rules, which differ from ISO's: %s and %c take a
// wide string / character, %S and %C a narrow (CP949) one, %hs %hc narrow, %ls %lc %ws wide;
// %ld %lu %lx are 32 bits; %I64d %lld 64 bits; %I and %z pointer-sized; a NULL string prints
// "(null)". The variadic forms are templates: each argument is captured with its type, so a
// CString may be passed as it is, and a float, short or char is promoted as C would.
//
// A string or character of the other width than its conversion names is printed as what it is,
// with one warning on standard error: the device would print garbage there, or read past the
// string's end. Under the tests (VELK_STRICT_FORMAT=1, which tests/support/with-device sets) such a
// call aborts, naming the format, so that the mistake fails a test rather than a screen on the
// device. So does a number given to a string conversion.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/types.h"

class CString;

namespace platform::fmt {

// One argument of a formatted call, captured with its kind; a character also with its width.
struct Arg {
  enum Kind : unsigned char { kInt, kUInt, kDouble, kWide, kNarrow, kPtr };
  enum Char : unsigned char { kNotChar, kNarrowChar, kWideChar };
  Kind kind;
  Char chr = kNotChar;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char16_t* w;
    const char* n;
    const void* p;
  };

  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  Arg(T v) : kind(kInt), chr(CharOf<T>()), i(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  Arg(T v) : kind(kUInt), chr(CharOf<T>()), u(v) {}
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  Arg(T v) : Arg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  Arg(T v) : kind(kDouble), d(static_cast<double>(v)) {}
  template <class T>
  Arg(T* v) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, char16_t>) {
      kind = kWide;
      w = v;
    } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, unsigned char> ||
                         std::is_same_v<U, signed char>) {
      kind = kNarrow;
      n = reinterpret_cast<const char*>(v);
    } else {
      kind = kPtr;
      p = reinterpret_cast<const void*>(v);
    }
  }
  Arg(std::nullptr_t) : kind(kPtr), p(nullptr) {}
  Arg(const CString& s);  // its characters, as %s wants them

 private:
  template <class T>
  static constexpr Char CharOf() {
    if constexpr (std::is_same_v<T, char16_t>) return kWideChar;
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
      return kNarrowChar;
    return kNotChar;
  }
};

// Whether a width mismatch aborts (see the top of this file); read from VELK_STRICT_FORMAT on
// first use. Tests of the lenient behaviour switch it off.
bool StrictWidths();
void SetStrictWidths(bool on);

// Appends fmt, formatted with args, to out.
void Append(std::u16string& out, const char16_t* fmt, const Arg* args, size_t count);
// The same over a C variable argument list; arguments are taken with the size the
// conversion names, as the device's run-time does.
void AppendV(std::u16string& out, const char16_t* fmt, va_list ap);

// Copies a formatted text into a caller's buffer. Bounded (count != SIZE_MAX): ISO-style
// writes at most count-1 units plus the NUL and returns -1 when the text did not fit;
// Microsoft-style (_snwprintf) writes up to count units, a NUL only when there is room, and
// returns -1 when the text is longer than count.
enum class Bound { kUnbounded, kIso, kMicrosoft };
int Store(const std::u16string& text, char16_t* buf, size_t count, Bound bound);

template <class... A>
std::u16string Format(const char16_t* fmt, const A&... a) {
  const Arg args[sizeof...(A) + 1] = {Arg(a)..., Arg(0)};
  std::u16string out;
  Append(out, fmt, args, sizeof...(A));
  return out;
}

}  // namespace platform::fmt

// Lengths, copies, compares.
size_t wcslen(const char16_t* s);
size_t wcsnlen(const char16_t* s, size_t max);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);  // pads with NULs, as ISO
char16_t* wcscat(char16_t* dst, const char16_t* src);
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n);  // always NUL-terminates
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
// Case-insensitive: both sides folded to lower case (towlower), then compared by value.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);

// Searches; const in, const out, as the C++ overloads of the host's own.
const char16_t* wcschr(const char16_t* s, char16_t c);  // c == 0 finds the terminator
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);  // empty sub finds s
char16_t* wcsstr(char16_t* s, const char16_t* sub);
const char16_t* wcspbrk(const char16_t* s, const char16_t* set);
char16_t* wcspbrk(char16_t* s, const char16_t* set);
size_t wcsspn(const char16_t* s, const char16_t* set);
size_t wcscspn(const char16_t* s, const char16_t* set);
char16_t* _wcsupr(char16_t* s);
char16_t* _wcslwr(char16_t* s);

// Numbers. The device's long is 32 bits: the long forms saturate at its range (wcstoul as
// strtoul does: "-1" is 0xFFFFFFFF). Leading white space, a sign, then digits; no digits is 0.
int _wtoi(const char16_t* s);
long _wtol(const char16_t* s);
long long _wtoi64(const char16_t* s);
double _wtof(const char16_t* s);
long wcstol(const char16_t* s, char16_t** end, int base);
unsigned long wcstoul(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);
// Radix 2..36; a negative value has a '-' only in radix 10, otherwise it prints as unsigned.
char16_t* _itow(int value, char16_t* buf, int radix);
char16_t* _ltow(long value, char16_t* buf, int radix);  // 32 bits, as on the device
char16_t* _ultow(unsigned long value, char16_t* buf, int radix);
char16_t* _i64tow(long long value, char16_t* buf, int radix);
char16_t* _ui64tow(unsigned long long value, char16_t* buf, int radix);

// Character classes and case for ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and the
// full-width Latin letters; everything else (Hangul included) is its own case.
char16_t towupper(char16_t c);
char16_t towlower(char16_t c);
// White space as the device's run-time has it: TAB..CR, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
int iswspace(char16_t c);
int iswdigit(char16_t c);   // '0'..'9' only
int iswxdigit(char16_t c);  // ASCII hexadecimal digits only
int iswalpha(char16_t c);   // letters of the ranges above and Hangul syllables and jamo
int iswalnum(char16_t c);
int iswupper(char16_t c);
int iswlower(char16_t c);

// The printf family (see the top of this file for the rules).
template <class... A>
int swprintf(char16_t* buf, size_t count, const char16_t* fmt, const A&... a) {
  return platform::fmt::Store(platform::fmt::Format(fmt, a...), buf, count,
                              platform::fmt::Bound::kIso);
}
// The device's older form without a count (what _stprintf is there): the caller's buffer must
// hold the text.
template <class... A>
int swprintf(char16_t* buf, const char16_t* fmt, const A&... a) {
  return platform::fmt::Store(platform::fmt::Format(fmt, a...), buf, SIZE_MAX,
                              platform::fmt::Bound::kUnbounded);
}
template <class... A>
int _snwprintf(char16_t* buf, size_t count, const char16_t* fmt, const A&... a) {
  return platform::fmt::Store(platform::fmt::Format(fmt, a...), buf, count,
                              platform::fmt::Bound::kMicrosoft);
}
// user32's form: at most 1,023 characters and the NUL.
template <class... A>
int wsprintf(char16_t* buf, const char16_t* fmt, const A&... a) {
  std::u16string text = platform::fmt::Format(fmt, a...);
  if (text.size() > 1023) text.resize(1023);
  return platform::fmt::Store(text, buf, SIZE_MAX, platform::fmt::Bound::kUnbounded);
}
int vswprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list ap);
int vswprintf(char16_t* buf, const char16_t* fmt, va_list ap);
int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list ap);

// TCHAR is WCHAR on the device: the generic-text names are the wide ones.
#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcspbrk wcspbrk
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcsupr _wcsupr
#define _tcslwr _wcslwr
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _ttoi _wtoi
#define _ttol _wtol
#define _ttoi64 _wtoi64
#define _tstoi _wtoi
#define _tstol _wtol
#define _ttof _wtof
#define _tstof _wtof
#define _itot _itow
#define _ltot _ltow
#define _ultot _ultow
#define _i64tot _i64tow
#define _stprintf swprintf
#define _sntprintf _snwprintf
#define _vstprintf vswprintf
#define _vsntprintf _vsnwprintf
#define _totupper towupper
#define _totlower towlower
#define _istspace iswspace
#define _istdigit iswdigit
#define _istxdigit iswxdigit
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istupper iswupper
#define _istlower iswlower
