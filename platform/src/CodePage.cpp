#include "platform/codepage.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// CP949 in two tables, filled once from glibc's converter: conversions then need neither a
// lock nor iconv, and invalid input is handled by our own rules rather than iconv's.
struct Cp949Tables {
  static constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x41, kTrailLast = 0xFE;
  // [lead - 0x81][trail - 0x41]; 0 where the pair is no character.
  char16_t toWide[kLeadLast - kLeadFirst + 1][kTrailLast - kTrailFirst + 1];
  // lead << 8 | trail for each UTF-16 unit CP949 has; 0 where it has none.
  uint16_t toMulti[0x10000];
};

const Cp949Tables* BuildTables() {
  auto t = std::make_unique<Cp949Tables>();
  std::memset(t.get(), 0, sizeof(Cp949Tables));
  iconv_t cd = iconv_open("UTF-16LE", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "platform: no CP949 converter; Korean text becomes '?'\n");
    return t.release();
  }
  for (int lead = Cp949Tables::kLeadFirst; lead <= Cp949Tables::kLeadLast; ++lead) {
    for (int trail = Cp949Tables::kTrailFirst; trail <= Cp949Tables::kTrailLast; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      unsigned char out[8];
      char* pin = in;
      char* pout = reinterpret_cast<char*>(out);
      size_t inLeft = 2, outLeft = sizeof(out);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
          outLeft != sizeof(out) - 2)
        continue;
      char16_t w = static_cast<char16_t>(out[0] | (out[1] << 8));
      if (w < 0x80) continue;
      t->toWide[lead - Cp949Tables::kLeadFirst][trail - Cp949Tables::kTrailFirst] = w;
      if (t->toMulti[w] == 0) t->toMulti[w] = static_cast<uint16_t>(lead << 8 | trail);
    }
  }
  iconv_close(cd);
  return t.release();
}

// Never destroyed: static objects convert text while the process ends.
const Cp949Tables& Tables() {
  static const Cp949Tables* tables = BuildTables();
  return *tables;
}

inline bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsTrail(unsigned char b) { return b >= 0x41 && b <= 0xFE; }

enum class Page { kCp949, kUtf8, kUnknown };

Page PageOf(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
    case 949:
      return Page::kCp949;
    case CP_UTF8:
      return Page::kUtf8;
    default:
      return Page::kUnknown;
  }
}

// Output that either counts (buf == nullptr) or stores up to cap units.
template <class T>
struct Sink {
  T* buf;
  size_t cap;
  size_t count = 0;
  bool Put(T c) {
    if (buf) {
      if (count >= cap) return false;
      buf[count] = c;
    }
    ++count;
    return true;
  }
};

struct StdSink16 {
  std::u16string& s;
  bool Put(char16_t c) {
    s += c;
    return true;
  }
};
struct StdSink8 {
  std::string& s;
  bool Put(char c) {
    s += c;
    return true;
  }
};

enum class Result { kOk, kInvalid, kNoRoom };

template <class Out>
Result DecodeCp949(const unsigned char* s, size_t n, bool strict, Out& out) {
  // Built only for text that needs them: filling them costs a short program's whole start.
  const Cp949Tables* t = nullptr;
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      if (!out.Put(b)) return Result::kNoRoom;
      ++i;
      continue;
    }
    char16_t w = 0;
    size_t used = 1;
    if (IsLead(b) && i + 1 < n && IsTrail(s[i + 1])) {
      if (!t) t = &Tables();
      w = t->toWide[b - Cp949Tables::kLeadFirst][s[i + 1] - Cp949Tables::kTrailFirst];
      used = 2;  // an undefined pair is one bad character, not a bad byte before a good one
    }
    if (w == 0) {
      if (strict) return Result::kInvalid;
      w = u'?';
    }
    if (!out.Put(w)) return Result::kNoRoom;
    i += used;
  }
  return Result::kOk;
}

template <class Out>
Result EncodeCp949(const char16_t* s, size_t n, const unsigned char* def, size_t defLen, bool* usedDef,
                   Out& out) {
  const Cp949Tables* t = nullptr;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (c < 0x80) {
      if (!out.Put(static_cast<char>(c))) return Result::kNoRoom;
      continue;
    }
    if (!t) t = &Tables();
    uint16_t m = t->toMulti[c];
    if (m) {
      if (!out.Put(static_cast<char>(m >> 8)) || !out.Put(static_cast<char>(m & 0xFF)))
        return Result::kNoRoom;
      continue;
    }
    *usedDef = true;
    for (size_t k = 0; k < defLen; ++k)
      if (!out.Put(static_cast<char>(def[k]))) return Result::kNoRoom;
  }
  return Result::kOk;
}

template <class Out>
Result DecodeUtf8(const unsigned char* s, size_t n, bool strict, Out& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      if (!out.Put(b)) return Result::kNoRoom;
      ++i;
      continue;
    }
    // The longest valid prefix of a sequence counts as one bad character (U+FFFD).
    size_t len = 0;
    uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t k = 1;
    bool ok = len != 0;
    for (; ok && k < len; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      unsigned char c = s[i + k];
      if (c < lo || c > hi) {
        ok = false;
        break;
      }
      lo = 0x80, hi = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      if (strict) return Result::kInvalid;
      if (!out.Put(u'\uFFFD')) return Result::kNoRoom;
      i += k;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (!out.Put(static_cast<char16_t>(0xD800 + (cp >> 10))) ||
          !out.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF))))
        return Result::kNoRoom;
    } else if (!out.Put(static_cast<char16_t>(cp))) {
      return Result::kNoRoom;
    }
    i += len;
  }
  return Result::kOk;
}

template <class Out>
Result EncodeUtf8(const char16_t* s, size_t n, bool strict, Out& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
      } else if (strict) {
        return Result::kInvalid;
      } else {
        c = 0xFFFD;
      }
    }
    char b[4];
    int len;
    if (c < 0x80) {
      b[0] = static_cast<char>(c), len = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | (c >> 6)), b[1] = static_cast<char>(0x80 | (c & 0x3F)), len = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | (c >> 12)), b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F)), len = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | (c >> 18)), b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), b[3] = static_cast<char>(0x80 | (c & 0x3F));
      len = 4;
    }
    for (int k = 0; k < len; ++k)
      if (!out.Put(b[k])) return Result::kNoRoom;
  }
  return Result::kOk;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

int Finish(Result r, size_t count) {
  if (r == Result::kInvalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (r == Result::kNoRoom) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(count);
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  Page page = PageOf(CodePage);
  if (page == Page::kUnknown || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == lpWideCharStr))
    return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags & ~DWORD(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS))
    return Fail(ERROR_INVALID_FLAGS);
  size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  auto s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  Sink<char16_t> out{cchWideChar ? lpWideCharStr : nullptr, static_cast<size_t>(cchWideChar)};
  Result r = page == Page::kUtf8 ? DecodeUtf8(s, n, strict, out) : DecodeCp949(s, n, strict, out);
  return Finish(r, out.count);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  Page page = PageOf(CodePage);
  if (page == Page::kUnknown || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpWideCharStr) == lpMultiByteStr))
    return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags & ~DWORD(WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                       WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS))
    return Fail(ERROR_INVALID_FLAGS);
  size_t n = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(cchWideChar);
  }
  Sink<char> out{cbMultiByte ? lpMultiByteStr : nullptr, static_cast<size_t>(cbMultiByte)};
  if (page == Page::kUtf8) {
    if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    Result r = EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out);
    return Finish(r, out.count);
  }
  auto def = reinterpret_cast<const unsigned char*>(lpDefaultChar ? lpDefaultChar : "?");
  size_t defLen = IsLead(def[0]) && def[1] ? 2 : 1;
  bool used = false;
  Result r = EncodeCp949(lpWideCharStr, n, def, defLen, &used, out);
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  return Finish(r, out.count);
}

UINT GetACP() { return 949; }
UINT GetOEMCP() { return 949; }
BOOL IsDBCSLeadByte(BYTE TestChar) { return IsLead(TestChar); }
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  return PageOf(CodePage) == Page::kCp949 && IsLead(TestChar);
}

namespace platform {

std::u16string Cp949ToUtf16(const char* s, size_t n) {
  std::u16string out;
  out.reserve(n);
  StdSink16 sink{out};
  DecodeCp949(reinterpret_cast<const unsigned char*>(s), n, false, sink);
  return out;
}

std::u16string Cp949ToUtf16(const char* s) { return s ? Cp949ToUtf16(s, std::strlen(s)) : std::u16string(); }

std::string Utf16ToCp949(const char16_t* s, size_t n) {
  std::string out;
  out.reserve(n * 2);
  StdSink8 sink{out};
  bool used = false;
  EncodeCp949(s, n, reinterpret_cast<const unsigned char*>("?"), 1, &used, sink);
  return out;
}

std::string Utf16ToCp949(const char16_t* s) {
  if (!s) return std::string();
  size_t n = 0;
  while (s[n]) ++n;
  return Utf16ToCp949(s, n);
}

size_t CutCp949(const char* s, size_t maxBytes) {
  auto p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < maxBytes && p[i]) {
    if (IsLead(p[i])) {
      if (i + 1 >= maxBytes || !p[i + 1]) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace platform
