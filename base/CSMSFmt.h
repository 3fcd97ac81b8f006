// Decoder of one received SMS-DELIVER PDU, given as its hexadecimal text: the message text, the
// sender's number, the service-centre time stamp and the user-data header.
//
// Made on the stack per PDU by the UI thread. The members stay empty unless a decode runs to the
// end: a PDU cut short or malformed leaves all four empty. Nothing is read beyond the text.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CSMSFmt {
 public:
  enum {
    WORK_SIZE = 4096,  // hex characters of a PDU that are looked at
    MAX_OCTETS = 255,  // user-data octets decoded
    MAX_CHARS = 255,   // characters of a 7-bit text
  };
  // TP-DCS AND 0x0F
  enum { ALPHABET_7BIT = 0, ALPHABET_8BIT = 4, ALPHABET_UCS2 = 8, ALPHABET_8BIT_CLASS = 12 };

  CSMSFmt();
  virtual ~CSMSFmt();

  // nLength: characters of pszHex (the caller passes strlen); a NUL before that ends it too.
  void Decode(const char* pszHex, int nLength);

  CString GetText() const { return m_strText; }
  CString GetHeaderInfo() const { return m_strHeaderInfo; }  // the header's octets as hex text
  CString GetTimeStamp() const { return m_strTimeStamp; }    // "20YY/MM/DD hh:mm:ss"
  CString GetSender() const { return m_strSender; }

  // The text of the user data after the header (pszData: nLength hex characters). nHeaderLength
  // is the header's length octet, -1 without a header (a header of length 0 still takes its
  // length octet and the fill bits), nUDL the TP-UDL.
  CString GetDecodedSMData(const char* pszData, int nLength, int nAlphabet, int nHeaderLength, int nUDL);

  // Semi-octet digits: pairs swapped ("2143" gives "1234"), ending at the first character that
  // is not a decimal digit (the F filler). pszOut needs nChars + 1 bytes; returns its length.
  static int SwapDigits(const char* pSrc, int nChars, char* pszOut);
  // The first 6 octets of a TP-SCTS (12 hex characters) as "20YY/MM/DD hh:mm:ss".
  static CString FormatTimeStamp(const char* pSrc);
  // Septets packed as 3GPP TS 23.038 packs them, after nFillBits at the start of the first octet;
  // returns the septets written to pOut (at most nMaxSeptets and what the octets hold).
  static int Unpack7Bit(const BYTE* pOctets, int nOctets, int nFillBits, BYTE* pOut, int nMaxSeptets);

 private:
  CString m_strText;
  CString m_strHeaderInfo;
  CString m_strTimeStamp;
  CString m_strSender;
};
