// The device run-time's wide printf, shared by CString::Format and the swprintf family.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utf.h"
#include "platform/codepage.h"
#include "platform/widestr.h"

namespace platform::fmt {
namespace {

std::atomic<int> g_strict{-1};  // -1: not read from the environment yet

// The conversion as written ("%-5s") and where it sits, for the message.
struct Directive {
  const char16_t* fmt;
  const char16_t* begin;
  const char16_t* end;
};

struct StrArg {
  const void* p;
  bool wide;
};

// Arguments from a C va_list: read with the size the conversion names.
class VaSource {
 public:
  explicit VaSource(va_list ap) { va_copy(ap_, ap); }
  ~VaSource() { va_end(ap_); }
  VaSource(const VaSource&) = delete;
  VaSource& operator=(const VaSource&) = delete;

  unsigned long long Int(int bytes) {
    return bytes == 8 ? va_arg(ap_, unsigned long long) : va_arg(ap_, unsigned int);
  }
  double Double(bool longDouble) {
    return longDouble ? static_cast<double>(va_arg(ap_, long double)) : va_arg(ap_, double);
  }
  const void* Ptr() { return va_arg(ap_, const void*); }
  StrArg Str(bool wide, const Directive&) { return {va_arg(ap_, const void*), wide}; }
  unsigned Char(bool, const Directive&) { return va_arg(ap_, unsigned int); }

 private:
  va_list ap_;
};

// what: "a narrow string", "a number" ...
void Mismatch(const Directive& directive, const char* what, bool wantWide, bool isChar) {
  const char* want = isChar ? (wantWide ? "a wide character" : "a narrow character")
                            : (wantWide ? "a wide string" : "a narrow string");
  if (StrictWidths()) {
    std::fprintf(stderr,
                 "platform: format \"%s\": %s wants %s and was given %s (in a wide format %%s and %%c are "
                 "wide, %%S and %%C narrow)\n",
                 detail::Utf16ToUtf8(directive.fmt).c_str(),
                 detail::Utf16ToUtf8(directive.begin, static_cast<size_t>(directive.end - directive.begin)).c_str(), want, what);
    std::abort();
  }
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true))
    std::fprintf(stderr, "platform: %s passed to a conversion that wants %s (%%s is wide, %%S narrow)\n", what,
                 want);
}

// Arguments captured with their types. A missing argument reads as 0 or NULL; a string
// conversion given a non-pointer prints "(null)" rather than following a number.
class ArgSource {
 public:
  ArgSource(const Arg* args, size_t count) : args_(args), count_(count) {}

  unsigned long long Int(int) { return IntOf(Next()); }
  static unsigned long long IntOf(const Arg* a) {
    if (!a) return 0;
    switch (a->kind) {
      case Arg::kInt: return static_cast<unsigned long long>(a->i);
      case Arg::kUInt: return a->u;
      case Arg::kDouble: return static_cast<unsigned long long>(static_cast<long long>(a->d));
      default: return reinterpret_cast<uintptr_t>(a->p);
    }
  }
  double Double(bool) {
    const Arg* a = Next();
    if (!a) return 0;
    switch (a->kind) {
      case Arg::kDouble: return a->d;
      case Arg::kInt: return static_cast<double>(a->i);
      case Arg::kUInt: return static_cast<double>(a->u);
      default: return 0;
    }
  }
  const void* Ptr() {
    const Arg* a = Next();
    if (!a) return nullptr;
    if (a->kind == Arg::kInt || a->kind == Arg::kUInt) return reinterpret_cast<const void*>(static_cast<uintptr_t>(a->u));
    if (a->kind == Arg::kDouble) return nullptr;
    return a->p;
  }
  // A string of the other width is printed as what it is (reading it as the conversion says
  // would run past its end), with a warning: the device would print garbage there.
  StrArg Str(bool wide, const Directive& directive) {
    const Arg* a = Next();
    if (!a) return {nullptr, wide};
    if (a->kind != Arg::kWide && a->kind != Arg::kNarrow) {
      bool null = (a->kind == Arg::kPtr && !a->p) || (a->kind != Arg::kPtr && a->kind != Arg::kDouble && !a->u);
      if (!null && StrictWidths()) Mismatch(directive, a->kind == Arg::kPtr ? "another pointer" : "a number", wide, false);
      return {nullptr, wide};
    }
    bool isWide = a->kind == Arg::kWide;
    if (isWide != wide) Mismatch(directive, isWide ? "a wide string" : "a narrow string", wide, false);
    return {a->p, isWide};
  }
  // A char or char16_t tells its width; other integers are taken as they come.
  unsigned Char(bool wide, const Directive& directive) {
    const Arg* a = Next();
    if (a && a->chr != Arg::kNotChar && (a->chr == Arg::kWideChar) != wide)
      Mismatch(directive, a->chr == Arg::kWideChar ? "a wide character" : "a narrow character", wide, true);
    return static_cast<unsigned>(IntOf(a));
  }

 private:
  const Arg* Next() { return index_ < count_ ? &args_[index_++] : nullptr; }

  const Arg* args_;
  size_t count_;
  size_t index_ = 0;
};

enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kPtr, k32, kLongDouble, kWide };

struct Conv {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  Size size = Size::kDefault;
};

void Pad(std::u16string& out, int n, char16_t c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

// A finished body (sign/prefix, then the rest) laid into the field width.
void Field(std::u16string& out, const Conv& cv, const char16_t* prefix, size_t prefixLen, const char16_t* body,
           size_t bodyLen, bool zeroPadAllowed) {
  int fill = cv.width - static_cast<int>(prefixLen + bodyLen);
  if (cv.left) {
    out.append(prefix, prefixLen);
    out.append(body, bodyLen);
    Pad(out, fill, u' ');
  } else if (cv.zero && zeroPadAllowed) {
    out.append(prefix, prefixLen);
    Pad(out, fill, u'0');
    out.append(body, bodyLen);
  } else {
    Pad(out, fill, u' ');
    out.append(prefix, prefixLen);
    out.append(body, bodyLen);
  }
}

void PutInteger(std::u16string& out, const Conv& cv, unsigned long long mag, bool negative, bool isSigned,
                int base, bool upper) {
  char16_t digits[72];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  if (!(mag == 0 && cv.precision == 0)) {
    unsigned long long v = mag;
    do {
      digits[n++] = static_cast<char16_t>(set[v % static_cast<unsigned>(base)]);
      v /= static_cast<unsigned>(base);
    } while (v);
  }
  while (n < cv.precision && n < 64) digits[n++] = u'0';
  if (base == 8 && cv.alt && (n == 0 || digits[n - 1] != u'0')) digits[n++] = u'0';
  char16_t body[72];
  for (int k = 0; k < n; ++k) body[k] = digits[n - 1 - k];
  char16_t prefix[2];
  size_t prefixLen = 0;
  if (isSigned) {
    if (negative) prefix[prefixLen++] = u'-';
    else if (cv.plus) prefix[prefixLen++] = u'+';
    else if (cv.space) prefix[prefixLen++] = u' ';
  } else if (base == 16 && cv.alt && mag != 0) {
    prefix[prefixLen++] = u'0';
    prefix[prefixLen++] = upper ? u'X' : u'x';
  }
  Field(out, cv, prefix, prefixLen, body, static_cast<size_t>(n), cv.precision < 0);
}

int IntBytes(Size size) {
  switch (size) {
    case Size::kLongLong:
    case Size::kPtr:
      return 8;
    default:
      return 4;
  }
}

// Reduces a raw argument to the conversion's size.
unsigned long long Narrowed(unsigned long long raw, Size size, bool isSigned) {
  switch (size) {
    case Size::kChar: return isSigned ? static_cast<unsigned long long>(static_cast<signed char>(raw)) : static_cast<unsigned char>(raw);
    case Size::kShort: return isSigned ? static_cast<unsigned long long>(static_cast<short>(raw)) : static_cast<unsigned short>(raw);
    case Size::kLongLong:
    case Size::kPtr: return raw;
    default: return isSigned ? static_cast<unsigned long long>(static_cast<int>(raw)) : static_cast<unsigned int>(raw);
  }
}

void PutString(std::u16string& out, const Conv& cv, StrArg s) {
  static const char16_t kNull[] = u"(null)";
  std::u16string converted;
  const char16_t* text;
  size_t len;
  if (!s.p) {
    text = kNull;
    len = 6;
    if (cv.precision >= 0 && static_cast<size_t>(cv.precision) < len) len = static_cast<size_t>(cv.precision);
  } else if (s.wide) {
    text = static_cast<const char16_t*>(s.p);
    len = cv.precision >= 0 ? wcsnlen(text, static_cast<size_t>(cv.precision)) : wcslen(text);
  } else {
    // Precision counts characters: read only the bytes of that many CP949 characters.
    const auto* b = static_cast<const unsigned char*>(s.p);
    size_t bytes = 0;
    if (cv.precision < 0) {
      bytes = std::strlen(reinterpret_cast<const char*>(b));
    } else {
      for (int k = 0; k < cv.precision && b[bytes]; ++k)
        bytes += (b[bytes] >= 0x81 && b[bytes] <= 0xFE && b[bytes + 1]) ? 2 : 1;
    }
    converted = Cp949ToUtf16(reinterpret_cast<const char*>(b), bytes);
    text = converted.c_str();
    len = converted.size();
  }
  Field(out, cv, u"", 0, text, len, true);
}

void PutChar(std::u16string& out, const Conv& cv, char16_t c) { Field(out, cv, u"", 0, &c, 1, true); }

void PutDouble(std::u16string& out, const Conv& cv, char conv, double v) {
  char pattern[32];
  int k = 0;
  pattern[k++] = '%';
  if (cv.left) pattern[k++] = '-';
  if (cv.plus) pattern[k++] = '+';
  if (cv.space) pattern[k++] = ' ';
  if (cv.alt) pattern[k++] = '#';
  if (cv.zero) pattern[k++] = '0';
  if (cv.width > 0) k += std::snprintf(pattern + k, sizeof(pattern) - static_cast<size_t>(k), "%d", cv.width);
  if (cv.precision >= 0)
    k += std::snprintf(pattern + k, sizeof(pattern) - static_cast<size_t>(k), ".%d", cv.precision);
  pattern[k++] = conv;
  pattern[k] = 0;
  char small[128];
  int n = std::snprintf(small, sizeof(small), pattern, v);
  if (n < 0) return;
  std::string big;
  const char* text = small;
  if (static_cast<size_t>(n) >= sizeof(small)) {
    big.resize(static_cast<size_t>(n) + 1);
    std::snprintf(&big[0], big.size(), pattern, v);
    text = big.c_str();
  }
  for (int i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

template <class Source>
void Run(std::u16string& out, const char16_t* fmt, Source& src) {
  if (!fmt) return;
  const char16_t* p = fmt;
  while (*p) {
    if (*p != u'%') {
      const char16_t* q = p;
      while (*q && *q != u'%') ++q;
      out.append(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    const char16_t* start = p++;
    if (*p == u'%') {
      out += u'%';
      ++p;
      continue;
    }
    Conv cv;
    for (;; ++p) {
      if (*p == u'-') cv.left = true;
      else if (*p == u'+') cv.plus = true;
      else if (*p == u' ') cv.space = true;
      else if (*p == u'#') cv.alt = true;
      else if (*p == u'0') cv.zero = true;
      else break;
    }
    if (*p == u'*') {
      int w = static_cast<int>(src.Int(4));
      if (w < 0) {
        cv.left = true;
        w = w == INT32_MIN ? INT32_MAX : -w;
      }
      cv.width = w;
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        if (cv.width < 100000) cv.width = cv.width * 10 + (*p - u'0');
        ++p;
      }
    }
    if (*p == u'.') {
      ++p;
      cv.precision = 0;
      if (*p == u'*') {
        int v = static_cast<int>(src.Int(4));
        cv.precision = v < 0 ? -1 : v;
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          if (cv.precision < 100000) cv.precision = cv.precision * 10 + (*p - u'0');
          ++p;
        }
      }
    }
    if (cv.width > 100000) cv.width = 100000;
    if (cv.precision > 100000) cv.precision = 100000;
    switch (*p) {
      case u'h':
        ++p;
        cv.size = Size::kShort;
        if (*p == u'h') cv.size = Size::kChar, ++p;
        break;
      case u'l':
        ++p;
        cv.size = Size::kLong;
        if (*p == u'l') cv.size = Size::kLongLong, ++p;
        break;
      case u'L': cv.size = Size::kLongDouble, ++p; break;
      case u'w': cv.size = Size::kWide, ++p; break;
      case u'q':
      case u'j': cv.size = Size::kLongLong, ++p; break;
      case u'z':
      case u't': cv.size = Size::kPtr, ++p; break;
      case u'I':
        if (p[1] == u'6' && p[2] == u'4') cv.size = Size::kLongLong, p += 3;
        else if (p[1] == u'3' && p[2] == u'2') cv.size = Size::k32, p += 3;
        else cv.size = Size::kPtr, ++p;
        break;
      default: break;
    }
    char16_t conv = *p;
    if (!conv) break;
    ++p;
    const Directive directive{fmt, start, p};
    switch (conv) {
      case u'd':
      case u'i': {
        auto v = static_cast<long long>(Narrowed(src.Int(IntBytes(cv.size)), cv.size, true));
        unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        PutInteger(out, cv, mag, v < 0, true, 10, false);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long v = Narrowed(src.Int(IntBytes(cv.size)), cv.size, false);
        int base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
        PutInteger(out, cv, v, false, false, base, conv == u'X');
        break;
      }
      case u'c':
      case u'C': {
        bool narrow = cv.size == Size::kShort || (conv == u'C' && cv.size != Size::kLong && cv.size != Size::kWide);
        auto v = src.Char(!narrow, directive);
        if (narrow) {
          char b = static_cast<char>(v & 0xFF);
          PutChar(out, cv, static_cast<unsigned char>(b) < 0x80 ? static_cast<char16_t>(b) : u'?');
        } else {
          PutChar(out, cv, static_cast<char16_t>(v & 0xFFFF));
        }
        break;
      }
      case u's':
      case u'S': {
        bool wide = cv.size == Size::kLong || cv.size == Size::kWide ||
                    (cv.size != Size::kShort && conv == u's');
        PutString(out, cv, src.Str(wide, directive));
        break;
      }
      case u'p': {
        Conv pc = cv;
        pc.precision = 2 * static_cast<int>(sizeof(void*));
        pc.alt = false;
        PutInteger(out, pc, reinterpret_cast<uintptr_t>(src.Ptr()), false, false, 16, true);
        break;
      }
      case u'n':
        src.Ptr();  // writing through %n is refused, as the secure run-time does
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        PutDouble(out, cv, static_cast<char>(conv), src.Double(cv.size == Size::kLongDouble));
        break;
      default:
        out += conv;  // an unknown conversion prints itself
        break;
    }
  }
}

}  // namespace

bool StrictWidths() {
  int v = g_strict.load(std::memory_order_relaxed);
  if (v < 0) {
    const char* e = std::getenv("VELK_STRICT_FORMAT");
    int fromEnv = e && *e && std::strcmp(e, "0") != 0 ? 1 : 0;
    g_strict.compare_exchange_strong(v, fromEnv);
    v = g_strict.load(std::memory_order_relaxed);
  }
  return v == 1;
}

void SetStrictWidths(bool on) { g_strict.store(on ? 1 : 0); }

void Append(std::u16string& out, const char16_t* fmt, const Arg* args, size_t count) {
  ArgSource src(args, count);
  Run(out, fmt, src);
}

void AppendV(std::u16string& out, const char16_t* fmt, va_list ap) {
  VaSource src(ap);
  Run(out, fmt, src);
}

int Store(const std::u16string& text, char16_t* buf, size_t count, Bound bound) {
  size_t n = text.size();
  switch (bound) {
    case Bound::kUnbounded:
      std::memcpy(buf, text.data(), n * sizeof(char16_t));
      buf[n] = 0;
      return static_cast<int>(n);
    case Bound::kIso: {
      if (count == 0) return -1;
      size_t k = n < count ? n : count - 1;
      std::memcpy(buf, text.data(), k * sizeof(char16_t));
      buf[k] = 0;
      return n < count ? static_cast<int>(n) : -1;
    }
    case Bound::kMicrosoft:
    default: {
      size_t k = n < count ? n : count;
      std::memcpy(buf, text.data(), k * sizeof(char16_t));
      if (n < count) buf[n] = 0;
      return n <= count ? static_cast<int>(n) : -1;
    }
  }
}

}  // namespace platform::fmt

int vswprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list ap) {
  std::u16string text;
  platform::fmt::AppendV(text, fmt, ap);
  return platform::fmt::Store(text, buf, count, platform::fmt::Bound::kIso);
}

int vswprintf(char16_t* buf, const char16_t* fmt, va_list ap) {
  std::u16string text;
  platform::fmt::AppendV(text, fmt, ap);
  return platform::fmt::Store(text, buf, SIZE_MAX, platform::fmt::Bound::kUnbounded);
}

int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list ap) {
  std::u16string text;
  platform::fmt::AppendV(text, fmt, ap);
  return platform::fmt::Store(text, buf, count, platform::fmt::Bound::kMicrosoft);
}
