// The call-data object's state files: what must survive a restart, in small files of fixed
// layout in the program's folder. Every file is replaced whole through the safe writer, so a
// power cut leaves the old file or the new one, never a cut one; loads still check sizes, since
// the files may come from an older program or a damaged flash.
#include "CCallData.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "CLogWriter.h"
#include "TimeStamp.h"

namespace {

const char kRoot[] = "\\ResidentFlash";
const char kFolder[] = "\\Velkaris";

const char kCallDataFile[] = "CallData.dat";
const char kCallDataTakeOnFile[] = "CallDataTakeOn.dat";
const char kCallIdFile[] = "CallID.dat";
const char kDeferredPaymentFile[] = "DefferredPayment.dat";
const char kVoucherFile[] = "VoucherData.dat";
const char kSmsLockFile[] = "disp_control.cfg";
const char kTachoFile[] = "Tacho.dat";
const char kWaitAreaListFile[] = "WaitAreaList.dat";
const char kEquipTimeFile[] = "EquipTime.dat";

enum {
  PATH_SIZE = 512,
  STAMP_SIZE = 15,             // 14 digits and NUL
  STAMP_DIGITS = 14,
  RECORD_MIN_READ = 608,       // a record from before the memo and fee fields is still taken
  CALL_ID_FILE_SIZE = 31,      // save time (15) + call ID (16)
  CALL_ID_BYTES = 16,
  DEFERRED_FILE_SIZE = 8 + CCallRecord::RECORD_SIZE,
  TACHO_TIME_BYTES = 16,
  TACHO_ID_OFFSET = 16,
  TACHO_ID_BYTES = 5,
  SMS_DATE_BYTES = 16,
  CALL_RECORD_MAX_AGE = 900,
  CALL_ID_MAX_AGE = 480,
  VOUCHER_MAX_AGE = 10800,
  TACHO_EXTRACT_PERIOD = 39600,
  EQUIP_TIME_WINDOW = 1800,
};

// App-call prefixes of a start name; "[후]" also marks a deferred-payment call.
const char* const kAppCallPrefixes[] = {"[T]", "[A]", "[중]", "[V]", "[H]", "[후]", "[강]"};
const char kDeferredPrefix[] = "[후]";

void StatePath(char* pszOut, const char* pszName) {
  snprintf(pszOut, PATH_SIZE, "%s%s\\%s", kRoot, kFolder, pszName);
}

void LocalStamp(char* pszOut) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(pszOut, STAMP_SIZE, "%04d%02d%02d%02d%02d%02d", st.wYear % 10000, st.wMonth % 100, st.wDay % 100,
           st.wHour % 100, st.wMinute % 100, st.wSecond % 100);
}

// A stamp is newer than another when its first 14 bytes compare above.
int IsNewer(const char* pszStamp, const char* pszThan) { return strncmp(pszStamp, pszThan, STAMP_DIGITS) > 0; }

// Copies n bytes of a fixed field that may fill its width into a terminated text.
void FieldText(char* pszOut, const void* pField, int n) {
  memcpy(pszOut, pField, n);
  pszOut[n] = 0;
}

int WriteState(const char* pszPath, const void* pData, size_t n) {
  std::u16string strPath = platform::Cp949ToUtf16(pszPath);
  if (platform::WriteFileSafely(strPath.c_str(), pData, n)) return 1;
  WriteLog("%s %s[%d] %s 저장 실패[%u]\r\n", "<E>", "CCallData::WriteState", __LINE__, pszPath,
           static_cast<unsigned>(GetLastError()));
  return 0;
}

// Reads at most nMax bytes of a file; -1 when it cannot be opened.
int ReadState(const char* pszPath, void* pOut, int nMax) {
  FILE* fp = platform::DeviceFopen(pszPath, "rb");
  if (fp == NULL) return -1;
  size_t nRead = fread(pOut, 1, nMax, fp);
  fclose(fp);
  return static_cast<int>(nRead);
}

int FileExists(const char* pszPath) {
  std::u16string strPath = platform::Cp949ToUtf16(pszPath);
  return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int IsAppCallName(const CCallRecord& record) {
  for (const char* pszPrefix : kAppCallPrefixes)
    if (record.HasPrefix(pszPrefix)) return 1;
  return 0;
}

}  // namespace

// ---- call records ----

void CCallData::SaveRecordFile(const char* pszName, CCallRecord& record) {
  char szPath[PATH_SIZE];
  StatePath(szPath, pszName);
  char szStamp[STAMP_SIZE];
  LocalStamp(szStamp);
  // The record takes the stamp only once the file holds it: a record that was not saved keeps
  // its save time (the voucher record copies it as the dispatch time).
  CCallRecord stamped = record;
  stamped.SetSaveTime(szStamp);
  BYTE abImage[CCallRecord::RECORD_SIZE];
  stamped.GetImage(abImage);
  if (WriteState(szPath, abImage, sizeof abImage)) record.SetSaveTime(szStamp);
}

void CCallData::SaveCallDataFile() {
  EnterCriticalSection(&m_csCallRecord);
  if (IsAppCallName(m_CallRecord) && m_bAppCall != 1) {
    m_bAppCall = 1;
    WriteLog("%s AppCall[%s]\r\n", "<I>", "설정");
  }
  SaveRecordFile(kCallDataFile, m_CallRecord);
  int bDeferred = m_CallRecord.HasPrefix(kDeferredPrefix);
  LeaveCriticalSection(&m_csCallRecord);
  if (bDeferred) SaveDeferredPaymentFile(0, 0);
}

void CCallData::SaveCallDataTakeOnFile() {
  EnterCriticalSection(&m_csCallRecord);
  SaveRecordFile(kCallDataTakeOnFile, m_TakeOnCallRecord);
  LeaveCriticalSection(&m_csCallRecord);
}

int CCallData::LoadRecordFile(const char* pszName, CCallRecord& record, int bTakeOn) {
  char szPath[PATH_SIZE];
  StatePath(szPath, pszName);
  BYTE abImage[CCallRecord::RECORD_SIZE];
  int nRead = ReadState(szPath, abImage, sizeof abImage);
  if (nRead < 0) return 0;
  if (nRead < RECORD_MIN_READ) {
    WriteLog("%s %s[%d] %s 크기[%d] 무시\r\n", "<E>", "CCallData::LoadRecordFile", __LINE__, pszName, nRead);
    return 0;
  }
  CCallRecord read;
  read.SetImage(abImage, nRead);
  char szCutOff[STAMP_SIZE];
  if (!GetKstTimeStamp(szCutOff, -CALL_RECORD_MAX_AGE)) return 0;
  if (!IsNewer(read.GetSaveTime(), szCutOff) || read.GetState() != CALLSTATE_DISPATCHED) return 0;

  EnterCriticalSection(&m_csCallRecord);
  record.SetImage(abImage, nRead);
  if (bTakeOn) {
    LogTakeOnCallRecord();
    WriteLog("%s 승차중배차받은시간 : %s\r\n", "<I>", record.GetSaveTime());
  } else {
    LogCallRecord();
    WriteLog("%s 콜받은시간 : %s\r\n", "<I>", record.GetSaveTime());
  }
  LeaveCriticalSection(&m_csCallRecord);
  return 1;
}

int CCallData::LoadCallDataFile() { return LoadRecordFile(kCallDataFile, m_CallRecord, 0); }

int CCallData::LoadCallDataTakeOnFile() { return LoadRecordFile(kCallDataTakeOnFile, m_TakeOnCallRecord, 1); }

void CCallData::DeleteCallDataFile() { DeleteStateFile(kCallDataFile); }

void CCallData::DeleteCallDataTakeOnFile() { DeleteStateFile(kCallDataTakeOnFile); }

// ---- CallID.dat ----

void CCallData::SaveCallIDFile() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kCallIdFile);
  BYTE abFile[CALL_ID_FILE_SIZE];
  memset(abFile, 0, sizeof abFile);
  LocalStamp(reinterpret_cast<char*>(abFile));
  EnterCriticalSection(&m_csCallRecord);
  const char* pszId = m_CallRecord.GetCallId();
  memcpy(abFile + STAMP_SIZE, pszId, strnlen(pszId, CALL_ID_BYTES));
  LeaveCriticalSection(&m_csCallRecord);
  WriteState(szPath, abFile, sizeof abFile);
}

int CCallData::LoadCallIDFile() {
  m_bCallIDSend = 0;
  char szPath[PATH_SIZE];
  StatePath(szPath, kCallIdFile);
  BYTE abFile[CALL_ID_FILE_SIZE];
  int nRead = ReadState(szPath, abFile, sizeof abFile);
  if (nRead < 0) return 0;

  char szTime[STAMP_SIZE + 1];
  char szId[CALL_ID_BYTES + 1];
  FieldText(szTime, abFile, STAMP_SIZE);
  FieldText(szId, abFile + STAMP_SIZE, CALL_ID_BYTES);
  char szCutOff[STAMP_SIZE];
  if (nRead == CALL_ID_FILE_SIZE && GetKstTimeStamp(szCutOff, -CALL_ID_MAX_AGE) && IsNewer(szTime, szCutOff)) {
    EnterCriticalSection(&m_csCallRecord);
    m_CallRecord.SetCallId(szId);
    LeaveCriticalSection(&m_csCallRecord);
    if (GetRideState() == 0) {
      // The ride ended while the terminal was off: the next vehicle-state report tells the
      // server, with this call ID.
      m_bCallIDSend = 1;
      WriteLog("%s %s[%s]\r\n", "<I>", "CCallData::SetCallIDSend", "설정");
    }
    WriteLog("%s 콜ID 저장시간[%s] 콜ID[%s]\r\n", "<I>", szTime, szId);
    return 1;
  }
  DeleteStateFile(kCallIdFile);
  return 0;
}

// ---- DefferredPayment.dat ----

void CCallData::SaveDeferredPaymentFile(int nAmount, int nAdditionalAmount) {
  char szPath[PATH_SIZE];
  StatePath(szPath, kDeferredPaymentFile);
  EnterCriticalSection(&m_csCallRecord);
  // Amounts 0 and 0: the "[후]" call has just been dispatched and is copied; entered amounts go
  // out with the copy already held.
  CCallRecord record = (nAmount == 0 && nAdditionalAmount == 0) ? m_CallRecord : m_DeferredCallRecord;
  BYTE abFile[DEFERRED_FILE_SIZE];
  PutLe32(abFile, static_cast<DWORD>(nAmount));
  PutLe32(abFile + 4, static_cast<DWORD>(nAdditionalAmount));
  record.GetImage(abFile + 8);
  if (WriteState(szPath, abFile, sizeof abFile)) {
    m_DeferredCallRecord = record;
    WriteLog("%s %s[%d] 콜ID[%s] 출발지 이름[%s] 목적지 이름[%s] 금액[%d] 추가금액[%d]\r\n", "<I>",
             "CCallData::SaveDeferredPaymentFile", __LINE__, record.GetCallId(), record.GetStartName(),
             record.GetArrivalName(), nAmount, nAdditionalAmount);
  }
  LeaveCriticalSection(&m_csCallRecord);
}

int CCallData::ReadDeferredPaymentFile(int* pnAmount, int* pnAdditionalAmount, CCallRecord& record) {
  char szPath[PATH_SIZE];
  StatePath(szPath, kDeferredPaymentFile);
  BYTE abFile[DEFERRED_FILE_SIZE];
  int nRead = ReadState(szPath, abFile, sizeof abFile);
  if (nRead < 0) return 0;
  if (nRead < DEFERRED_FILE_SIZE) {
    WriteLog("%s %s[%d] %s 크기[%d] 무시\r\n", "<E>", "CCallData::ReadDeferredPaymentFile", __LINE__,
             kDeferredPaymentFile, nRead);
    return 0;
  }
  *pnAmount = static_cast<int>(GetLe32(abFile));
  *pnAdditionalAmount = static_cast<int>(GetLe32(abFile + 4));
  record.Reset();
  record.SetImage(abFile + 8, CCallRecord::RECORD_SIZE);
  return 1;
}

int CCallData::CheckDeferredPaymentFile() {
  int nAmount = 0, nAdditionalAmount = 0;
  CCallRecord record;
  if (!ReadDeferredPaymentFile(&nAmount, &nAdditionalAmount, record)) return 0;

  EnterCriticalSection(&m_csCallRecord);
  m_DeferredCallRecord = record;
  WriteLog("%s %s[%d] 콜ID[%s] 출발지 이름[%s] 목적지 이름[%s] 금액[%d] 추가금액[%d]\r\n", "<I>",
           "CCallData::CheckDeferredPaymentFile", __LINE__, record.GetCallId(), record.GetStartName(),
           record.GetArrivalName(), nAmount, nAdditionalAmount);
  int nResult = 0;
  int bSameId = strcmp(m_CallRecord.GetCallId(), record.GetCallId()) == 0;
  if (!record.HasPrefix(kDeferredPrefix))
    nResult = 0;
  else if (nAmount != 0 || nAdditionalAmount != 0)
    nResult = 2;
  else if (m_CallRecord.GetState() == CALLSTATE_DISPATCHED && bSameId)
    nResult = 0;  // still the running call
  else if (GetRideState() == 0 && !bSameId)
    nResult = 1;
  else if (m_CallRecord.GetState() != CALLSTATE_DISPATCHED)
    nResult = 3;
  LeaveCriticalSection(&m_csCallRecord);
  return nResult;
}

void CCallData::DeleteDeferredPaymentFile() { DeleteStateFile(kDeferredPaymentFile); }

// ---- VoucherData.dat ----

void CCallData::SaveVoucherFile() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kVoucherFile);
  std::u16string strPath = platform::Cp949ToUtf16(szPath);
  if (!m_VoucherRecord.SaveFile(strPath.c_str()))
    WriteLog("%s %s[%d] %s 저장 실패[%u]\r\n", "<E>", "CCallData::SaveVoucherFile", __LINE__, szPath,
             static_cast<unsigned>(GetLastError()));
}

int CCallData::LoadVoucherFile() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kVoucherFile);
  std::u16string strPath = platform::Cp949ToUtf16(szPath);
  CVoucherRecord read;
  // Takes exactly 584 bytes and clears the reserved word.
  if (!read.LoadFile(strPath.c_str())) return 0;
  char szDispatchTime[STAMP_DIGITS + 1];
  read.GetDispatchTime(szDispatchTime, sizeof szDispatchTime);
  if (!read.HasMeterData()) {
    // Without its payment data a voucher is only worth keeping for three hours.
    char szCutOff[STAMP_SIZE];
    if (!GetKstTimeStamp(szCutOff, -VOUCHER_MAX_AGE) || !IsNewer(szDispatchTime, szCutOff)) return 0;
  }
  m_VoucherRecord = read;
  LogVoucher(1);
  WriteLog("%s Voucher 콜받은시간 : %s\r\n", "<I>", szDispatchTime);
  return 1;
}

// ---- disp_control.cfg ----

void CCallData::SaveSmsLock() {
  BYTE bCode = m_bSmsLock.load();
  if (bCode == SVCLOCK_NONE || bCode == SVCLOCK_RESUME) {
    DeleteStateFile(kSmsLockFile);
    return;
  }
  char szPath[PATH_SIZE];
  StatePath(szPath, kSmsLockFile);
  WriteState(szPath, &bCode, 1);
}

void CCallData::LoadSmsLock() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kSmsLockFile);
  BYTE bCode = 0;
  if (ReadState(szPath, &bCode, 1) != 1) bCode = 0;
  m_bSmsLock = bCode;
}

// ---- Tacho.dat ----

void CCallData::SaveTachoFile() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kTachoFile);
  BYTE abImage[TACHO_EXTRACT_SIZE];
  memset(abImage, 0, sizeof abImage);
  LocalStamp(reinterpret_cast<char*>(abImage));
  memcpy(abImage + TACHO_ID_OFFSET, m_szDriverId, strnlen(m_szDriverId, TACHO_ID_BYTES));
  if (!WriteState(szPath, abImage, sizeof abImage)) return;
  memcpy(m_abTachoExtract, abImage, sizeof abImage);
  char szTime[TACHO_TIME_BYTES + 1];
  char szId[TACHO_ID_BYTES + 1];
  FieldText(szTime, abImage, TACHO_TIME_BYTES);
  FieldText(szId, abImage + TACHO_ID_OFFSET, TACHO_ID_BYTES);
  WriteLog("%s 타코뽑은 시간[%s] ID[%s] 저장\r\n", "<I>", szTime, szId);
}

void CCallData::LoadTachoFile() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kTachoFile);
  BYTE abImage[TACHO_EXTRACT_SIZE];
  int nRead = ReadState(szPath, abImage, sizeof abImage);
  if (nRead == TACHO_EXTRACT_SIZE)
    memcpy(m_abTachoExtract, abImage, sizeof abImage);
  else
    SaveTachoFile();  // missing or short: start over from now and the driver known now
  char szTime[TACHO_TIME_BYTES + 1];
  char szId[TACHO_ID_BYTES + 1];
  FieldText(szTime, m_abTachoExtract, TACHO_TIME_BYTES);
  FieldText(szId, m_abTachoExtract + TACHO_ID_OFFSET, TACHO_ID_BYTES);
  WriteLog("%s 타코뽑은 시간[%s] ID[%s] 로드\r\n", "<I>", szTime, szId);
}

int CCallData::CheckTachoExtract() {
  char szDriverId[TACHO_ID_BYTES + 1];
  memset(szDriverId, 0, sizeof szDriverId);
  memcpy(szDriverId, m_szDriverId, strnlen(m_szDriverId, TACHO_ID_BYTES));
  if (memcmp(m_abTachoExtract + TACHO_ID_OFFSET, szDriverId, TACHO_ID_BYTES) != 0) {
    char szStoredId[TACHO_ID_BYTES + 1];
    FieldText(szStoredId, m_abTachoExtract + TACHO_ID_OFFSET, TACHO_ID_BYTES);
    WriteLog("%s 타코뽑은ID[%s], 기존ID[%s] 추출시작\r\n", "<I>", szStoredId, szDriverId);
    return 1;
  }
  return CheckTachoExtractTime();
}

int CCallData::CheckTachoExtractTime() {
  char szCutOff[STAMP_SIZE];
  if (!GetKstTimeStamp(szCutOff, -TACHO_EXTRACT_PERIOD)) return 0;
  char szStored[TACHO_TIME_BYTES + 1];
  FieldText(szStored, m_abTachoExtract, TACHO_TIME_BYTES);
  if (IsNewer(szCutOff, szStored)) {
    WriteLog("%s 타코뽑은시간[%s], 기준시간[%s] 추출시작\r\n", "<I>", szStored, szCutOff);
    return 1;
  }
  return 0;
}

// ---- WaitAreaList.dat ----

int CCallData::LoadWaitAreaList() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kWaitAreaListFile);
  return m_WaitAreaList.GetList().LoadFile(szPath);
}

void CCallData::SaveWaitAreaList() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kWaitAreaListFile);
  m_WaitAreaList.GetList().SaveFile(szPath);
}

// ---- LastSmsDate.dat ----

void CCallData::LoadLastSmsDate(const char* pszFolder, const char* pszFile) {
  memset(m_szSmsDate, 0, sizeof m_szSmsDate);
  memset(m_szLastSmsDate, 0, sizeof m_szLastSmsDate);
  if (pszFolder == NULL || pszFile == NULL) return;
  char szPath[PATH_SIZE];
  snprintf(szPath, sizeof szPath, "%s\\%s", pszFolder, pszFile);
  BYTE abDate[SMS_DATE_BYTES];
  if (ReadState(szPath, abDate, sizeof abDate) != SMS_DATE_BYTES) return;
  memcpy(m_szSmsDate, abDate, SMS_DATE_BYTES);
  memcpy(m_szLastSmsDate, abDate, SMS_DATE_BYTES);
}

void CCallData::SaveLastSmsDate(const char* pszFolder, const char* pszFile) {
  if (pszFolder == NULL || pszFile == NULL) return;
  char szPath[PATH_SIZE];
  snprintf(szPath, sizeof szPath, "%s\\%s", pszFolder, pszFile);
  WriteState(szPath, m_szSmsDate, SMS_DATE_BYTES);
}

// ---- EquipTime.dat ----

int CCallData::SaveEquipTime() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kEquipTimeFile);
  if (FileExists(szPath)) return 1;
  char szStamp[STAMP_SIZE];
  LocalStamp(szStamp);
  WriteState(szPath, szStamp, STAMP_SIZE);
  return 0;
}

int CCallData::CheckEquipTime() {
  char szPath[PATH_SIZE];
  StatePath(szPath, kEquipTimeFile);
  char abStamp[STAMP_SIZE];
  int nRead = ReadState(szPath, abStamp, sizeof abStamp);
  if (nRead < 0) {
    WriteLog("%s 장착시간 파일 없음\r\n", "<I>");
    return 0;
  }
  if (nRead < STAMP_SIZE) return 0;
  char szStored[STAMP_SIZE + 1];
  FieldText(szStored, abStamp, STAMP_SIZE);
  char szCutOff[STAMP_SIZE];
  if (!GetKstTimeStamp(szCutOff, -EQUIP_TIME_WINDOW)) return 0;
  char szNow[STAMP_SIZE];
  LocalStamp(szNow);
  if (IsNewer(szStored, szCutOff) && IsNewer(szNow, szStored)) {
    WriteLog("%s 장착시간비교 [%s] [%s] [%s] 표출\r\n", "<I>", szCutOff, szStored, szNow);
    return 1;
  }
  WriteLog("%s 장착시간비교 [%s] [%s] [%s] 미표출\r\n", "<I>", szCutOff, szStored, szNow);
  return 0;
}
