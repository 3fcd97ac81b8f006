// One place found by a voice search or carried by a dispatch reply: 1,028 bytes, the layout of
// a place in the voice server's reply and of a record of "VoiceResult.dat".
//
//   0 ..10  not used      11..17 longitude   18..24 latitude   (7 digits, 1/36000 degree)
//   25..27  address length (3 digits)        28..1027 address, CP949, NUL-filled
//
// A field that holds its full width of digits has no NUL: every read stays within its field.
// The last byte is never written, so the address always ends in a NUL.
#pragma once

class CPoiRecord {
 public:
  enum {
    RECORD_SIZE = 1028,
    HEAD_SIZE = 28,
    LON_OFFSET = 11,
    LAT_OFFSET = 18,
    COORD_SIZE = 7,
    TEXT_LENGTH_OFFSET = 25,
    TEXT_LENGTH_SIZE = 3,
    TEXT_OFFSET = 28,
    MAX_TEXT = 999,
    MAX_COORD = 9999999,
  };

  CPoiRecord();
  virtual ~CPoiRecord() {}

  void Clear();
  int GetLongitude() const;
  int GetLatitude() const;
  // The address text; empty for a cleared record.
  const char* GetAddress() const;
  int GetAddressLength() const;
  // Fills the record from a place: 1, or 0 and nothing changed when a coordinate exceeds
  // 9,999,999.
  int SetPoi(const char* pText, int nText, unsigned nLongitude, unsigned nLatitude);
  // Takes a place of the server's reply (head and text); the bytes it spans, 0 when fewer than
  // 28 bytes are given. The text is copied only when it lies within the given bytes.
  int Parse(const char* pData, int nLength);

  const char* GetData() const { return m_szData; }

 private:
  int FieldNumber(int nOffset, int nSize) const;
  void PutNumber(int nOffset, int nSize, unsigned nValue);

  char m_szData[RECORD_SIZE];
};
