#include "CSMSFmt.h"

#include <cstdio>
#include <cstring>

#include "CLogWriter.h"
#include "platform/codepage.h"

namespace {

// The GSM 7-bit default alphabet; line feed, carriage return and escape show as a blank (the
// extension table is not used: the septet after an escape is an ordinary character).
const char16_t kGsm7Bit[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC,  // 0x00
    0x00F2, 0x00C7, 0x0020, 0x00D8, 0x00F8, 0x0020, 0x00C5, 0x00E5,  // 0x08
    0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8,  // 0x10
    0x03A3, 0x0398, 0x039E, 0x0020, 0x00C6, 0x00E6, 0x00DF, 0x00C9,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x00A1, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,  // 0x58
    0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,  // 0x78
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One octet as "%X" reads two characters: their leading hex digits, 0 when there are none.
int ReadOctet(const char* p) {
  const int hi = HexDigit(p[0]);
  if (hi < 0) return 0;
  const int lo = HexDigit(p[1]);
  return lo < 0 ? hi : hi * 16 + lo;
}

// Up to nMax octets from the hex pairs of nChars characters.
int ReadOctets(const char* p, int nChars, BYTE* pOut, int nMax) {
  int n = nChars / 2;
  if (n > nMax) n = nMax;
  for (int i = 0; i < n; i++) pOut[i] = static_cast<BYTE>(ReadOctet(p + 2 * i));
  return n;
}

}  // namespace

CSMSFmt::CSMSFmt() {}

CSMSFmt::~CSMSFmt() {}

int CSMSFmt::SwapDigits(const char* pSrc, int nChars, char* pszOut) {
  int n = 0;
  for (int i = 0; i + 1 < nChars; i += 2) {
    pszOut[i] = pSrc[i + 1];
    pszOut[i + 1] = pSrc[i];
  }
  const int nPairs = nChars & ~1;
  while (n < nPairs && pszOut[n] >= '0' && pszOut[n] <= '9') n++;
  pszOut[n] = '\0';
  return n;
}

CString CSMSFmt::FormatTimeStamp(const char* pSrc) {
  char szDigits[13] = {};
  SwapDigits(pSrc, 12, szDigits);
  // Fields after the first non-digit come out empty.
  char szText[32];
  std::snprintf(szText, sizeof(szText), "20%2.2s/%2.2s/%2.2s %2.2s:%2.2s:%2.2s", szDigits, szDigits + 2, szDigits + 4,
                szDigits + 6, szDigits + 8, szDigits + 10);
  return CString(szText);
}

int CSMSFmt::Unpack7Bit(const BYTE* pOctets, int nOctets, int nFillBits, BYTE* pOut, int nMaxSeptets) {
  int nSeptets = (nOctets * 8 - nFillBits) / 7;
  if (nSeptets > nMaxSeptets) nSeptets = nMaxSeptets;
  if (nSeptets < 0) nSeptets = 0;
  for (int k = 0; k < nSeptets; k++) {
    const int nBit = nFillBits + 7 * k;
    const int nByte = nBit >> 3;
    const int nShift = nBit & 7;
    unsigned int v = pOctets[nByte] >> nShift;
    if (nShift > 1) v |= static_cast<unsigned int>(pOctets[nByte + 1]) << (8 - nShift);
    pOut[k] = static_cast<BYTE>(v & 0x7F);
  }
  return nSeptets;
}

CString CSMSFmt::GetDecodedSMData(const char* pszData, int nLength, int nAlphabet, int nHeaderLength, int nUDL) {
  BYTE abOctets[MAX_OCTETS];
  const int nOctets = ReadOctets(pszData, nLength, abOctets, MAX_OCTETS);
  CString strText;

  switch (nAlphabet) {
    case ALPHABET_7BIT: {
      // The header is padded to a septet boundary; the text starts after the fill bits.
      int nFill = 0;
      int nChars = nUDL;
      if (nHeaderLength >= 0) {
        const int nHeaderBits = (nHeaderLength + 1) * 8;
        nFill = (7 - nHeaderBits % 7) % 7;
        nChars -= (nHeaderBits + 6) / 7;
      }
      WriteLog("%s(%d) nShift[%d], nUDHL[%d] ########## ########## ########## ########## ########## ",
               "CSMSFmt::GetDecodedSMData", __LINE__, nFill, nHeaderLength);
      if (nChars > MAX_CHARS) nChars = MAX_CHARS;
      BYTE abSeptets[MAX_CHARS];
      const int n = nChars > 0 ? Unpack7Bit(abOctets, nOctets, nFill, abSeptets, nChars) : 0;
      char16_t* p = strText.GetBuffer(n);
      for (int i = 0; i < n; i++) p[i] = kGsm7Bit[abSeptets[i]];
      strText.ReleaseBuffer(n);
      break;
    }
    case ALPHABET_8BIT:
    case ALPHABET_8BIT_CLASS: {
      const int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(abOctets), nOctets));
      strText = CString(reinterpret_cast<const char*>(abOctets), n);
      break;
    }
    case ALPHABET_UCS2: {
      char16_t szUnits[MAX_OCTETS / 2 + 1];
      int n = 0;
      while (n < nOctets / 2) {
        const char16_t u = static_cast<char16_t>((abOctets[2 * n] << 8) | abOctets[2 * n + 1]);
        if (u == 0) break;
        szUnits[n++] = u;
      }
      // Through the ANSI code page and back: what CP949 cannot show becomes its '?'.
      char szAnsi[MAX_OCTETS + 1];
      const int nAnsi = n ? WideCharToMultiByte(CP_ACP, 0, szUnits, n, szAnsi, sizeof(szAnsi), NULL, NULL) : 0;
      strText = CString(szAnsi, nAnsi);
      break;
    }
    default: break;
  }
  return strText;
}

void CSMSFmt::Decode(const char* pszHex, int nLength) {
  if (pszHex == NULL || nLength <= 0) return;
  const int nLen = static_cast<int>(strnlen(pszHex, nLength < WORK_SIZE ? nLength : WORK_SIZE));
  const char* s = pszHex;

  // Every field is checked against the text before it is read.
  if (nLen < 2) return;
  const int L = ReadOctet(s);
  if (2 * L + 4 > nLen) return;
  const int nFirst = ReadOctet(s + 2 * L + 2);
  if (2 * L + 6 > nLen) return;
  const int D = ReadOctet(s + 2 * L + 4);
  const int A = D + (D & 1);
  const int p = 2 * L + A;
  // The type of address, the digits and the PID lie before the DCS: one check covers them.
  if (p + 12 > nLen) return;
  const int nToa = ReadOctet(s + 2 * L + 6);
  char szDigits[256 + 2];
  SwapDigits(s + 2 * L + 8, A, szDigits);
  const int nAlphabet = ReadOctet(s + p + 10) & 0x0F;
  if (p + 28 > nLen) return;
  const CString strTimeStamp = FormatTimeStamp(s + p + 12);
  const int nUDL = ReadOctet(s + p + 26);

  int H = -1;
  int q = p + 28;
  CString strHeaderInfo;
  if (nFirst & 0x40) {
    if (p + 30 > nLen) return;
    H = ReadOctet(s + p + 28);
    if (p + 28 + 2 * H + 2 > nLen) return;
    strHeaderInfo = CString(s + p + 28, 2 * H + 2);
    q = p + 28 + 2 * H + 2;
  }

  const CString strText = GetDecodedSMData(s + q, nLen - q, nAlphabet, H, nUDL);
  CString strSender;
  if (nToa & 0x10) strSender = "+";
  strSender += szDigits;

  m_strText = strText;
  m_strHeaderInfo = strHeaderInfo;
  m_strTimeStamp = strTimeStamp;
  m_strSender = strSender;
}
