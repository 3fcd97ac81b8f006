// The SMS PDU decoder, two ways. The bytes themselves as PDU text (passed without a NUL behind
// them, so any read beyond the given length is caught), checked for invariants; and a valid
// SMS-DELIVER built from fuzz-chosen fields by this harness's own encoder, written from the
// published layout (3GPP TS 23.040 9.2.2.1, TS 23.038 for the alphabets), whose text, sender,
// time stamp and header the decoder must give back exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CSMSFmt.h"
#include "FuzzDevice.h"

namespace {

// Characters of the GSM 7-bit default alphabet and their septets (TS 23.038 6.2.1): the ones
// whose code is their ASCII code, and three that are not.
struct Septet {
  uint8_t code;
  char16_t ch;
};
std::vector<Septet> SeptetTable() {
  std::vector<Septet> t = {{0x00, u'@'}, {0x02, u'$'}, {0x11, u'_'}};
  const char* same = " !\"#%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (const char* p = same; *p; ++p) t.push_back({static_cast<uint8_t>(*p), static_cast<char16_t>(*p)});
  return t;
}

std::string HexOf(const std::vector<uint8_t>& octets) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t o : octets) {
    s += kDigits[o >> 4];
    s += kDigits[o & 15];
  }
  return s;
}

uint8_t Bcd(int v) { return static_cast<uint8_t>(((v % 10) << 4) | (v / 10)); }  // semi-octets, swapped

void Fail(const char* what, const std::u16string& want, const CString& got) {
  std::fprintf(stderr, "%s differs: want %zu units, got %d\n", what, want.size(), got.GetLength());
  for (char16_t c : want) std::fprintf(stderr, "%04X ", c);
  std::fprintf(stderr, "\n");
  for (int i = 0; i < got.GetLength(); ++i) std::fprintf(stderr, "%04X ", static_cast<LPCWSTR>(got)[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

void Expect(const char* what, const std::u16string& want, const CString& got) {
  if (want != std::u16string(static_cast<LPCWSTR>(got), got.GetLength())) Fail(what, want, got);
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void RoundTrip(FuzzedDataProvider& fdp) {
  enum { UD_OCTETS = 140, UD_SEPTETS = 160 };
  std::vector<uint8_t> pdu;
  // SMSC: its length octet and that many octets the decoder skips.
  const int nSmsc = fdp.ConsumeIntegralInRange(0, 11);
  pdu.push_back(static_cast<uint8_t>(nSmsc));
  for (int i = 0; i < nSmsc; ++i) pdu.push_back(fdp.ConsumeIntegral<uint8_t>());
  const bool bUdhi = fdp.ConsumeBool();
  // SMS-DELIVER (MTI 00); the other flag bits do not matter to the text.
  pdu.push_back(static_cast<uint8_t>((fdp.ConsumeIntegral<uint8_t>() & 0xBC) | (bUdhi ? 0x40 : 0)));
  // Originating address: digit count, type (0x91 international, 0x81 national), semi-octets.
  const bool bIntl = fdp.ConsumeBool();
  const int nDigits = fdp.ConsumeIntegralInRange(0, 20);
  std::string digits;
  for (int i = 0; i < nDigits; ++i) digits += static_cast<char>('0' + fdp.ConsumeIntegralInRange(0, 9));
  pdu.push_back(static_cast<uint8_t>(nDigits));
  pdu.push_back(bIntl ? 0x91 : 0x81);
  for (int i = 0; i < nDigits; i += 2) {
    const int lo = digits[i] - '0';
    const int hi = i + 1 < nDigits ? digits[i + 1] - '0' : 0xF;
    pdu.push_back(static_cast<uint8_t>((hi << 4) | lo));
  }
  pdu.push_back(fdp.ConsumeIntegral<uint8_t>());  // PID
  const int nAlphabet = fdp.ConsumeIntegralInRange(0, 2);
  pdu.push_back(static_cast<uint8_t>(nAlphabet * 4));  // DCS: 0x00 7-bit, 0x04 8-bit, 0x08 UCS2
  // SCTS: YY MM DD hh mm ss as swapped semi-octets, then the zone.
  const int aStamp[6] = {fdp.ConsumeIntegralInRange(0, 99), fdp.ConsumeIntegralInRange(1, 12),
                         fdp.ConsumeIntegralInRange(1, 31), fdp.ConsumeIntegralInRange(0, 23),
                         fdp.ConsumeIntegralInRange(0, 59), fdp.ConsumeIntegralInRange(0, 59)};
  for (int v : aStamp) pdu.push_back(Bcd(v));
  pdu.push_back(fdp.ConsumeIntegral<uint8_t>());
  char szStamp[32];
  std::snprintf(szStamp, sizeof szStamp, "20%02d/%02d/%02d %02d:%02d:%02d", aStamp[0], aStamp[1], aStamp[2],
                aStamp[3], aStamp[4], aStamp[5]);

  // The user-data header: its length octet and that many octets.
  std::vector<uint8_t> header;
  if (bUdhi) {
    const int nUdhl = fdp.ConsumeIntegralInRange(0, UD_OCTETS - 1);
    header.push_back(static_cast<uint8_t>(nUdhl));
    for (int i = 0; i < nUdhl; ++i) header.push_back(fdp.ConsumeIntegral<uint8_t>());
  }
  const int nHeader = static_cast<int>(header.size());

  std::vector<uint8_t> ud;
  std::u16string text;
  int nUdl = 0;
  if (nAlphabet == 0) {
    static const std::vector<Septet> table = SeptetTable();
    // The header fills whole septets: fill bits pad it to the next septet boundary.
    const int nHeaderSeptets = (nHeader * 8 + 6) / 7;
    const int nMax = UD_SEPTETS - nHeaderSeptets;
    const int nChars = fdp.ConsumeIntegralInRange(0, nMax < 0 ? 0 : nMax);
    std::vector<uint8_t> septets;
    for (int i = 0; i < nChars; ++i) {
      const Septet& s = table[fdp.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
      septets.push_back(s.code);
      text += s.ch;
    }
    nUdl = nHeaderSeptets + nChars;
    ud.assign((nUdl * 7 + 7) / 8, 0);
    for (int i = 0; i < nHeader; ++i) ud[i] = header[i];
    for (int k = 0; k < nChars; ++k)
      for (int b = 0; b < 7; ++b) {
        const int nBit = (nHeaderSeptets + k) * 7 + b;
        if (septets[k] >> b & 1) ud[nBit / 8] |= static_cast<uint8_t>(1 << (nBit % 8));
      }
  } else if (nAlphabet == 1) {
    // 8-bit data: octets the decoder shows as ASCII (no NUL, which ends its text).
    ud = header;
    const int nChars = fdp.ConsumeIntegralInRange(0, UD_OCTETS - nHeader);
    std::string s;
    for (int i = 0; i < nChars; ++i) s += static_cast<char>(fdp.ConsumeIntegralInRange(1, 0x7F));
    ud.insert(ud.end(), s.begin(), s.end());
    text = Ascii(s);
    nUdl = static_cast<int>(ud.size());
  } else {
    // UCS2, big-endian units: ASCII and the Hangul syllables, which CP949 holds all of.
    ud = header;
    const int nChars = fdp.ConsumeIntegralInRange(0, (UD_OCTETS - nHeader) / 2);
    for (int i = 0; i < nChars; ++i) {
      const char16_t u = fdp.ConsumeBool() ? static_cast<char16_t>(fdp.ConsumeIntegralInRange(0x20, 0x7E))
                                           : static_cast<char16_t>(fdp.ConsumeIntegralInRange(0xAC00, 0xD7A3));
      ud.push_back(static_cast<uint8_t>(u >> 8));
      ud.push_back(static_cast<uint8_t>(u & 0xFF));
      text += u;
    }
    nUdl = static_cast<int>(ud.size());
  }
  pdu.push_back(static_cast<uint8_t>(nUdl));
  pdu.insert(pdu.end(), ud.begin(), ud.end());

  const std::string hex = HexOf(pdu);
  CSMSFmt fmt;
  fmt.Decode(hex.c_str(), static_cast<int>(hex.size()));
  Expect("text", text, fmt.GetText());
  Expect("sender", Ascii((bIntl ? "+" : "") + digits), fmt.GetSender());
  Expect("time stamp", Ascii(szStamp), fmt.GetTimeStamp());
  Expect("header", Ascii(HexOf(header)), fmt.GetHeaderInfo());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::UseTemporaryDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSMSFmt fmt;
  fmt.Decode(reinterpret_cast<const char*>(data), static_cast<int>(size));
  // A text is never longer than the user data allows.
  if (fmt.GetText().GetLength() > CSMSFmt::MAX_CHARS) std::abort();
  // Either everything was decoded or nothing: the time stamp is always there after a decode.
  if (fmt.GetTimeStamp().IsEmpty() && !(fmt.GetText().IsEmpty() && fmt.GetSender().IsEmpty())) std::abort();

  FuzzedDataProvider fdp(data, size);
  RoundTrip(fdp);
  return 0;
}
