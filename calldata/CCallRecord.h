// One call as the terminal keeps it: the current call, the take-on call or the deferred-payment
// copy. Its 1,120-byte image is also CallData.dat, CallDataTakeOn.dat and the record part of
// DefferredPayment.dat, so the layout is fixed (integers 32-bit little-endian):
//
//   0 state | 1 type | 2 customer phone (16) | 18 pad (2) | 20 phone may be shown (4)
//   24 start name (256) | 280 start lon (4) | 284 start lat (4) | 288 destination name (256)
//   544 destination lon (4) | 548 destination lat (4) | 552 call ID (16) | 568 save time (15)
//   583 reservation time (18) | 601 pad (3) | 604 voice call possible (4) | 608 memo (256)
//   864 additional fee (256)
//
// The fields are held apart from the image, each text one byte wider than its width, so a text
// that fills its field (no NUL in the image) still reads as a bounded string.
//
// Owner: the call-data object, which guards the records with its call-record lock.
#pragma once

#include <atomic>

#include "platform/platform.h"

// Call states (the state byte).
enum {
  CALLSTATE_DISPATCHED = 1,
  CALLSTATE_LOST = 2,
  CALLSTATE_DISPATCHING = 3,
  CALLSTATE_NONE = 4,
};

class CCallRecord {
 public:
  // The state byte: every thread polls it without the lock (the icon, the screens, the
  // track-report thread), so it is read whole; a copy of the record takes its value.
  class CStateByte {
   public:
    CStateByte() : m_b(CALLSTATE_NONE) {}
    CStateByte(const CStateByte& other) : m_b(other.m_b.load()) {}
    CStateByte& operator=(const CStateByte& other) {
      m_b.store(other.m_b.load());
      return *this;
    }
    CStateByte& operator=(BYTE b) {
      m_b.store(b);
      return *this;
    }
    operator BYTE() const { return m_b.load(); }

   private:
    std::atomic<BYTE> m_b;
  };

  enum {
    RECORD_SIZE = 1120,
    OFF_STATE = 0,
    OFF_TYPE = 1,
    OFF_PHONE = 2,
    OFF_PHONE_DISPLAY = 20,
    OFF_START_NAME = 24,
    OFF_START_LON = 280,
    OFF_START_LAT = 284,
    OFF_ARRIVAL_NAME = 288,
    OFF_ARRIVAL_LON = 544,
    OFF_ARRIVAL_LAT = 548,
    OFF_CALL_ID = 552,
    OFF_SAVE_TIME = 568,
    OFF_RESERVE_TIME = 583,
    OFF_VOICE_CALL = 604,
    OFF_MEMO = 608,
    OFF_ADDITIONAL_FEE = 864,

    PHONE_WIDTH = 16,
    NAME_WIDTH = 256,
    CALL_ID_WIDTH = 16,
    SAVE_TIME_WIDTH = 15,
    RESERVE_TIME_WIDTH = 18,
    MEMO_WIDTH = 256,
    ADDITIONAL_FEE_WIDTH = 256,
  };

  // Cleared: state 4, everything else 0.
  CCallRecord();
  void Reset();

  // The 1,120-byte image into pOut.
  void GetImage(BYTE* pOut) const;
  // Replaces the first nLength bytes of the image (at most 1,120) by pData, the rest as it was.
  void SetImage(const BYTE* pData, int nLength);

  int GetState() const { return m_bState; }
  int GetType() const { return m_bType; }
  const char* GetPhone() const { return m_szPhone; }
  int GetPhoneDisplay() const { return m_nPhoneDisplay; }
  const char* GetStartName() const { return m_szStartName; }
  int GetStartLon() const { return m_nStartLon; }
  int GetStartLat() const { return m_nStartLat; }
  const char* GetArrivalName() const { return m_szArrivalName; }
  int GetArrivalLon() const { return m_nArrivalLon; }
  int GetArrivalLat() const { return m_nArrivalLat; }
  const char* GetCallId() const { return m_szCallId; }
  const char* GetSaveTime() const { return m_szSaveTime; }
  const char* GetReserveTime() const { return m_szReserveTime; }
  int GetVoiceCall() const { return m_nVoiceCall; }
  const char* GetMemo() const { return m_szMemo; }
  const char* GetAdditionalFee() const { return m_szAdditionalFee; }

  void SetState(int nState) { m_bState = static_cast<BYTE>(nState); }
  void SetType(int nType) { m_bType = static_cast<BYTE>(nType); }
  void SetPhoneDisplay(int nFlag) { m_nPhoneDisplay = nFlag; }
  void SetStartPos(int nLon, int nLat) { m_nStartLon = nLon; m_nStartLat = nLat; }
  void SetArrivalPos(int nLon, int nLat) { m_nArrivalLon = nLon; m_nArrivalLat = nLat; }
  void SetVoiceCall(int nFlag) { m_nVoiceCall = nFlag; }
  // Text setters: zero-fill the field, then copy the text up to its NUL or the field's width.
  void SetPhone(const char* psz) { PutText(m_szPhone, PHONE_WIDTH, psz); }
  void SetStartName(const char* psz) { PutText(m_szStartName, NAME_WIDTH, psz); }
  void SetArrivalName(const char* psz) { PutText(m_szArrivalName, NAME_WIDTH, psz); }
  void SetCallId(const char* psz) { PutText(m_szCallId, CALL_ID_WIDTH, psz); }
  void SetSaveTime(const char* psz) { PutText(m_szSaveTime, SAVE_TIME_WIDTH, psz); }
  void SetReserveTime(const char* psz) { PutText(m_szReserveTime, RESERVE_TIME_WIDTH, psz); }
  void SetMemo(const char* psz) { PutText(m_szMemo, MEMO_WIDTH, psz); }
  void SetAdditionalFee(const char* psz) { PutText(m_szAdditionalFee, ADDITIONAL_FEE_WIDTH, psz); }
  void ClearCallId() { PutText(m_szCallId, CALL_ID_WIDTH, nullptr); }

  // Zeroes everything except the call ID and the save time; state 4.
  void ClearKeepingId();
  // 1 when the start name begins with pszPrefix.
  int HasPrefix(const char* pszPrefix) const;

 private:
  static void PutText(char* pField, int nWidth, const char* psz);

  CStateByte m_bState;
  BYTE m_bType;
  char m_szPhone[PHONE_WIDTH + 1];
  int m_nPhoneDisplay;
  char m_szStartName[NAME_WIDTH + 1];
  int m_nStartLon;
  int m_nStartLat;
  char m_szArrivalName[NAME_WIDTH + 1];
  int m_nArrivalLon;
  int m_nArrivalLat;
  char m_szCallId[CALL_ID_WIDTH + 1];
  char m_szSaveTime[SAVE_TIME_WIDTH + 1];
  char m_szReserveTime[RESERVE_TIME_WIDTH + 1];
  int m_nVoiceCall;
  char m_szMemo[MEMO_WIDTH + 1];
  char m_szAdditionalFee[ADDITIONAL_FEE_WIDTH + 1];
};
