#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/text.h"

// Failures show the text as UTF-8.
static void PrintTo(const CString& s, std::ostream* os) {
  char buf[512];
  int n = WideCharToMultiByte(CP_UTF8, 0, s, s.GetLength(), buf, sizeof(buf), nullptr, nullptr);
  *os << '"' << std::string(buf, n > 0 ? n : 0) << '"';
}

namespace {

struct FormatCase {
  const char* name;
  CString (*make)();
  const char16_t* expected;
};

template <class... A>
CString Fmt(const char16_t* f, const A&... a) {
  CString s;
  s.Format(f, a...);
  return s;
}

const char kTaxiCp949[] = "\xC5\xC3\xBD\xC3";  // "택시"

const FormatCase kFormatCases[] = {
    {"wide_s", [] { return Fmt(u"[%s]", u"택시"); }, u"[택시]"},
    {"capital_S_is_narrow_cp949", [] { return Fmt(u"[%S]", kTaxiCp949); }, u"[택시]"},
    {"hs_narrow_ls_wide", [] { return Fmt(u"%hs|%ls", kTaxiCp949, u"콜"); }, u"택시|콜"},
    {"cstring_argument", [] { return Fmt(u"<%s>", CString(u"배차")); }, u"<배차>"},
    {"korean_format_text", [] { return Fmt(u"대기순번 %s명", u"3"); }, u"대기순번 3명"},
    {"korean_two_digits", [] { return Fmt(u"마감 %02d:%02d", 5, 7); }, u"마감 05:07"},
    {"s_width_right", [] { return Fmt(u"[%5s]", u"ab"); }, u"[   ab]"},
    {"s_width_left", [] { return Fmt(u"[%-5s]", u"ab"); }, u"[ab   ]"},
    {"zero_flag_pads_strings_too", [] { return Fmt(u"[%05s|%-05d]", u"ab", 3); }, u"[000ab|3    ]"},
    {"s_precision", [] { return Fmt(u"[%.2s]", u"abcd"); }, u"[ab]"},
    {"S_precision_counts_characters", [] { return Fmt(u"[%.1S]", kTaxiCp949); }, u"[택]"},
    {"s_star_precision", [] { return Fmt(u"[%.*s]", 3, u"abcdef"); }, u"[abc]"},
    {"null_string", [] { return Fmt(u"%s", static_cast<const char16_t*>(nullptr)); }, u"(null)"},
    {"null_constant_to_s", [] { return Fmt(u"[%s|%S]", NULL, nullptr); }, u"[(null)|(null)]"},
    {"d_zero_pad", [] { return Fmt(u"%05d", 42); }, u"00042"},
    {"d_negative_zero_pad", [] { return Fmt(u"%04d", -7); }, u"-007"},
    {"d_left", [] { return Fmt(u"[%-5d]", 42); }, u"[42   ]"},
    {"d_plus_space", [] { return Fmt(u"%+d|% d|%+d", 42, 42, -3); }, u"+42| 42|-3"},
    {"d_precision_beats_zero", [] { return Fmt(u"[%05.3d]", 7); }, u"[  007]"},
    {"d_zero_precision_zero", [] { return Fmt(u"[%.0d]", 0); }, u"[]"},
    {"star_width", [] { return Fmt(u"[%*d]", 5, 42); }, u"[   42]"},
    {"negative_star_width_left", [] { return Fmt(u"[%*d]", -4, 1); }, u"[1   ]"},
    {"i_conversion", [] { return Fmt(u"%i", -12); }, u"-12"},
    {"u_of_negative", [] { return Fmt(u"%u", -1); }, u"4294967295"},
    {"x_lower_upper", [] { return Fmt(u"%x %X %08x", 255, 255, 0xBEEF); }, u"ff FF 0000beef"},
    {"alt_hex_octal", [] { return Fmt(u"%#x %#X %#x %#o %o", 255, 255, 0, 8, 8); }, u"0xff 0XFF 0 010 10"},
    {"hex_bytes", [] { return Fmt(u"%02x%02x%02x", 0x12, 0x0A, 0xFF); }, u"120aff"},
    {"ld_is_32_bits", [] { return Fmt(u"%ld %lu", static_cast<LONG>(-2147483647 - 1), 4000000000u); },
     u"-2147483648 4000000000"},
    {"d_reads_32_bits_of_a_wide_value", [] { return Fmt(u"%d", 0x100000005LL); }, u"5"},
    {"I64d_lld", [] { return Fmt(u"%I64d %lld", -1234567890123LL, 1LL << 40); }, u"-1234567890123 1099511627776"},
    {"I64u_I64x", [] { return Fmt(u"%I64u %I64X", 18446744073709551615ULL, 0xABCDEF0123ULL); },
     u"18446744073709551615 ABCDEF0123"},
    {"hd_truncates", [] { return Fmt(u"%hd %hu", 65535, -1); }, u"-1 65535"},
    {"c_wide_char", [] { return Fmt(u"[%c%c]", u'택', u'A'); }, u"[택A]"},
    {"C_narrow_char", [] { return Fmt(u"[%C]", 'Z'); }, u"[Z]"},
    {"hc_lc_by_width", [] { return Fmt(u"[%hc%lc]", 'Z', u'콜'); }, u"[Z콜]"},
    {"int_to_c_or_C", [] { return Fmt(u"[%c%C]", 0xD0DD, 65); }, u"[택A]"},
    {"c_width", [] { return Fmt(u"[%3c]", u'x'); }, u"[  x]"},
    {"f_default", [] { return Fmt(u"%f", 3.14159); }, u"3.141590"},
    {"f_precision_width", [] { return Fmt(u"[%.2f|%8.3f|%-7.1f]", 1.5, -2.25, 9.96); }, u"[1.50|  -2.250|10.0   ]"},
    {"float_promoted", [] { return Fmt(u"%.1f", 2.5f); }, u"2.5"},
    {"e_and_g", [] { return Fmt(u"%e %g %g", 12345.678, 0.0001, 1e-5); }, u"1.234568e+04 0.0001 1e-05"},
    {"p_pointer", [] { return Fmt(u"%p", reinterpret_cast<const void*>(0x1234)); }, u"0000000000001234"},
    {"percent", [] { return Fmt(u"100%% %d%%", 5); }, u"100% 5%"},
    {"missing_argument_reads_zero", [] { return Fmt(u"%d-%s"); }, u"0-(null)"},
};

// Right widths never trip the check the tests run under.
TEST(TextFormat, Cases) {
  platform::fmt::SetStrictWidths(true);
  for (const FormatCase& c : kFormatCases) {
    CString got = c.make();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A string or character of the other width: the terminal prints what the argument is; under the
// tests the call aborts and names its format.
struct MismatchCase {
  const char* name;
  CString (*make)();
  const char16_t* lenient;
  const char* message;  // a regular expression
};

const MismatchCase kMismatchCases[] = {
    {"narrow_string_to_s", [] { return Fmt(u"Fare %s won", kTaxiCp949); }, u"Fare 택시 won",
     "format \"Fare %s won\": %s wants a wide string and was given a narrow string"},
    {"wide_string_to_S", [] { return Fmt(u"Car %d: %S", 7, u"콜"); }, u"Car 7: 콜",
     "format \"Car %d: %S\": %S wants a narrow string and was given a wide string"},
    {"wide_string_to_hs", [] { return Fmt(u"(%-4hs)", u"ab"); }, u"(ab  )",
     "format \"\\(%-4hs\\)\": %-4hs wants a narrow string and was given a wide string"},
    {"narrow_string_to_ls", [] { return Fmt(u"%ls.", "ab"); }, u"ab.",
     "format \"%ls.\": %ls wants a wide string and was given a narrow string"},
    {"cstring_to_S", [] { return Fmt(u"%S", CString(u"x")); }, u"x",
     "format \"%S\": %S wants a narrow string and was given a wide string"},
    {"wide_char_to_C", [] { return Fmt(u"<%C>", u'택'); }, u"<?>",
     "format \"<%C>\": %C wants a narrow character and was given a wide character"},
    {"narrow_char_to_c", [] { return Fmt(u"<%c>", 'A'); }, u"<A>",
     "format \"<%c>\": %c wants a wide character and was given a narrow character"},
    {"number_to_s", [] { return Fmt(u"No %s", 5); }, u"No (null)",
     "format \"No %s\": %s wants a wide string and was given a number"},
    {"pointer_to_S", [] { static int x; return Fmt(u"%S", &x); }, u"(null)",
     "format \"%S\": %S wants a narrow string and was given another pointer"},
};

TEST(TextFormatDeathTest, WrongWidthAbortsNamingTheFormatUnderTheTests) {
  platform::fmt::SetStrictWidths(true);
  for (const MismatchCase& c : kMismatchCases) EXPECT_DEATH(c.make(), c.message) << c.name;
}

TEST(TextFormat, WrongWidthPrintsWhatTheArgumentIsOnTheTerminal) {
  platform::fmt::SetStrictWidths(false);
  for (const MismatchCase& c : kMismatchCases) EXPECT_EQ(c.make(), c.lenient) << c.name;
}

TEST(TextFormat, ArgumentsMayBeTheTargetItself) {
  CString s(u"ab");
  s.Format(u"%s-%s", s, (LPCTSTR)s);
  EXPECT_EQ(s, u"ab-ab");
  s.AppendFormat(u"+%s", s);
  EXPECT_EQ(s, u"ab-ab+ab-ab");
  s.Format(u"%d", 7);
  EXPECT_EQ(s.GetLength(), 1);
}

CString ViaVaList(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  CString s;
  s.FormatV(fmt, ap);
  va_end(ap);
  return s;
}

TEST(TextFormat, VaListTakesTheSizesTheConversionsName) {
  const char16_t* wide = u"콜";
  EXPECT_EQ(ViaVaList(u"%s|%S|%d|%I64d|%c|%.2f|%lu|%5.1s|%x", wide, kTaxiCp949, -5, -4294967296LL, u'A', 0.125,
                      4294967295u, u"xyz", 0xABu),
            u"콜|택시|-5|-4294967296|A|0.12|4294967295|    x|ab");
  EXPECT_EQ(ViaVaList(u"%*d|%-*d|", 4, 7, 3, 8), u"   7|8  |");
}

TEST(TextFormat, SwprintfBounds) {
  char16_t buf[8];
  EXPECT_EQ(swprintf(buf, 8, u"%s", u"abcdefghij"), -1) << "ISO form reports truncation";
  EXPECT_EQ(std::u16string(buf), u"abcdefg");
  EXPECT_EQ(swprintf(buf, 8, u"%d-%d", 12, 34), 5);
  EXPECT_EQ(std::u16string(buf), u"12-34");

  char16_t ms[4] = {u'x', u'x', u'x', u'#'};
  EXPECT_EQ(_snwprintf(ms, 3, u"%s", u"abc"), 3) << "exact fit: no NUL";
  EXPECT_EQ(ms[2], u'c');
  EXPECT_EQ(ms[3], u'#');
  EXPECT_EQ(_snwprintf(ms, 3, u"%s", u"abcd"), -1);
  EXPECT_EQ(ms[3], u'#');
  EXPECT_EQ(_snwprintf(ms, 4, u"%d", 12), 2);
  EXPECT_EQ(std::u16string(ms), u"12");

  char16_t big[32];
  EXPECT_EQ(_stprintf(big, _T("%s\\%s"), _T("\\SDMMC"), _T("Log")), 10);
  EXPECT_EQ(std::u16string(big), u"\\SDMMC\\Log");
}

}  // namespace
