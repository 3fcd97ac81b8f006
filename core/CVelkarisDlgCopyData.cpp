// The data the sibling programs hand the main window by WM_COPYDATA, on the user-interface thread:
// build options, fare records, the card program's requests, printer and meter data, the modem's
// identity, texts and times, nearby calls, coded SMS, voucher data and voice requests. Every
// payload is read from a private copy, never beyond the bytes that arrived.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CCheckCmd.h"
#include "CDTGSession.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CRegistryKey.h"
#include "CSMSFmt.h"
#include "CSettings.h"
#include "CSmsHst.h"
#include "CVelkarisDlg.h"
#include "CVoiceData.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CDTGSession g_DTGSession;
extern CSmsHst g_SmsHst;

namespace {

enum { METER_KIND_STATE = 1, METER_KIND_TACHO_SAVED = 6, METER_KIND_TACHO_CLEARED = 8, METER_KIND_TACHO_LEFT = 9 };

enum {
  MAX_PAYLOAD = 1 << 20,  // beyond any sibling's record: refused rather than copied
  PAYINFO_BCD_MIN = 34,
  PAYINFO_BCD_MILEAGE_MIN = 40,  // a "K" record this long also carries the alighting distance
  PAYINFO_ASCII_MIN = 43,
  PAYINFO_TEXT_SIZE = 512,
  SMS_TEXT_SIZE = 256,
  AROUND_PREFIXED_MIN = 4,  // 0x0B 0x0B and the two seconds digits
};

enum {
  CARD_MODEM_REQUEST = 7,
  CARD_LINK_CONNECT = 10,
  CARD_LINK_RELEASE = 11,
  CARD_METER_BUTTONS = 14,
  CARD_GPS = 16,
};

enum { VOICE_DEST_BUTTON = 3, VOICE_DEST_MENU = 5 };

const char kPayFolder[] = "\\ResidentFlash\\Velkaris\\PayInfo";
const char kPayFormat[] =
    "\"body\":{\"reqTaxiMeterPayInfo\":{\"drvId\":\"%s\",\"kind\":\"%s\",\"call_fee\":\"%s\",\"takeon_fee\":\"%s\","
    "\"cur_time\":\"%s\",\"takeon_time\":\"%s\",\"takeoff_time\":\"%s\",\"takeon_mileage\":\"%s\","
    "\"takeoff_mileage\":\"%s\"}}}";

const char* PayKind(UINT uCode) {
  switch (uCode) {
    case COPYDATA_PAYINFO_M: return "M";
    case COPYDATA_PAYINFO_K: return "K";
    case COPYDATA_PAYINFO_J: return "J";
    case COPYDATA_PAYINFO_A: return "A";
    case COPYDATA_PAYINFO_H: return "H";
    default: return "";
  }
}

// Three bytes as six hexadecimal digits: a byte above 0x99 keeps its two digits.
void Bcd3(const BYTE* p, char* pszOut) { snprintf(pszOut, 7, "%02x%02x%02x", p[0], p[1], p[2]); }

// nCount bytes of an ASCII record, behind nothing and before pszTail.
void AsciiField(const char* p, int nCount, const char* pszTail, char* pszOut, size_t nSize) {
  snprintf(pszOut, nSize, "%.*s%s", nCount, p, pszTail);
}

// One fare file per record time; a later record of the same time replaces it.
void WritePayFile(const char* pszCurTime, const char* pszText) {
  CreateDirectoryW(_T("\\ResidentFlash\\Velkaris\\PayInfo"), NULL);
  char szPath[MAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s\\%s.pay", kPayFolder, pszCurTime);
  FILE* fp = platform::DeviceFopen(szPath, "wb");
  if (fp == NULL) return;
  fwrite(pszText, 1, strlen(pszText), fp);
  fclose(fp);
}

// The configured senders whose coded SMS may carry orders, in the decoder's sender form.
int IsOrderSender(const CString& strSender) {
  if (strSender.IsEmpty()) return 0;
  const std::string strWho = platform::Utf16ToCp949(strSender.GetString(), strSender.GetLength());
  char szList[CSettings::VALUE_SIZE];
  snprintf(szList, sizeof(szList), "%s", CSettings::GetString(CSettings::OrderSenders));
  char* pszSave = NULL;
  for (char* pszName = strtok_r(szList, ", \t", &pszSave); pszName != NULL; pszName = strtok_r(NULL, ", \t", &pszSave))
    if (strWho == pszName) return 1;
  return 0;
}

}  // namespace

BOOL CVelkarisDlg::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  if (pCopyDataStruct == NULL) return CDialog::OnCopyData(pWnd, pCopyDataStruct);
  const DWORD dwCode = static_cast<DWORD>(pCopyDataStruct->dwData);
  if (pCopyDataStruct->lpData != NULL && pCopyDataStruct->cbData > MAX_PAYLOAD) {
    WriteLog("%s %s[%d] COPYDATA[%u] 크기 초과[%u]\r\n", "<E>", "CVelkarisDlg::OnCopyData", __LINE__,
             static_cast<unsigned>(dwCode), static_cast<unsigned>(pCopyDataStruct->cbData));
    return CDialog::OnCopyData(pWnd, pCopyDataStruct);
  }
  // A copy one byte longer ends every text payload.
  const int nLength = pCopyDataStruct->lpData != NULL ? static_cast<int>(pCopyDataStruct->cbData) : 0;
  std::vector<BYTE> data(static_cast<size_t>(nLength) + 1, 0);
  if (nLength > 0) memcpy(data.data(), pCopyDataStruct->lpData, static_cast<size_t>(nLength));
  BYTE* pData = data.data();
  char* pszText = reinterpret_cast<char*>(pData);
  switch (dwCode) {
    case COPYDATA_BUILDOPTION_METER:
      CheckBuildOption(pszText, "Meter");
      break;
    case COPYDATA_BUILDOPTION_MODEM:
      CheckBuildOption(pszText, "Modem");
      break;
    case COPYDATA_BUILDOPTION_CHECKER:
      CheckBuildOption(pszText, "Checker");
      break;
    case COPYDATA_PAYINFO_M:
    case COPYDATA_PAYINFO_K:
    case COPYDATA_PAYINFO_J:
      WritePayInfoBcd(pData, static_cast<UINT>(nLength), dwCode);
      break;
    case COPYDATA_PAYINFO_A:
    case COPYDATA_PAYINFO_H:
      WritePayInfoAscii(pszText, static_cast<UINT>(nLength), dwCode);
      break;
    case COPYDATA_CARDAPP:
      if (nLength >= 1) OnCardRequest(pData[0]);
      break;
    case COPYDATA_PRINTDATA:
      SendPrintData(pData, nLength);
      break;
    case COPYDATA_DRIVERID:
      WriteLog("%s COPYDATA_DRIVERID[%d]\r\n", "<I>", nLength);
      break;
    case COPYDATA_METERDATA:
      OnMeterData(pData, nLength);
      break;
    case COPYDATA_LIGHT:
      WriteLog("%s COPYDATA_LIGHT[%d]\r\n", "<I>", nLength);
      break;
    case COPYDATA_PHONENUMBER:
      g_CallData.SetModemPhoneNum(pszText, nLength);
      if (m_pCheckCmd) m_pCheckCmd->SetPhoneNumber(pszText);
      g_DTGSession.SetPhoneNumber(pszText);
      g_VoiceData.SetPhoneNumber(pszText, nLength);
      SavePhoneFiles();
      break;
    case COPYDATA_SMS:
      DispatchSmsText(pszText, static_cast<UINT>(nLength), 1, 1);
      break;
    case COPYDATA_NETWORK_INFO:
      m_strNetworkInfo = CString(pszText, nLength);
      if (IsOpen(m_pCallBusinessDlg)) RunCallBusinessDlg(0);
      break;
    case COPYDATA_MODEM_VERSION:
      g_CallData.SetModemVersion(pszText, nLength);
      break;
    case COPYDATA_SHOWMSG:
      WriteLog("%s %s\r\n", "<I>", pszText);
      RunCallMsgDlg(CString(pszText, nLength), CString());
      break;
    case COPYDATA_TERMINAL_VERSION:
      g_CallData.SetTerminalVersion(pszText, nLength);
      break;
    case COPYDATA_AROUNDCALL:
      OnAroundCall(pszText, nLength);
      break;
    case COPYDATA_SMS_PDU:
      OnSmsPdu(pszText);
      break;
    case COPYDATA_CARNUMBER:
      g_CallData.SetCarNumber(pszText, nLength);
      RunTachoBtnDlg();
      break;
    case COPYDATA_MODEM_TIME:
      WriteLog("%s ### 모뎀 시간[%s] ###\r\n", "<I>", pszText);
      g_CallData.SetTerminalTime(pszText, 0);
      break;
    case COPYDATA_VOUCHER:
      // A short record leaves the rest of the voucher's meter data zero.
      if (nLength > 0) g_CallData.SetVoucherMeterData(pszText, nLength);
      break;
    case COPYDATA_VOICE_DEST:
      if (nLength == 1 && (pData[0] == VOICE_DEST_BUTTON || pData[0] == VOICE_DEST_MENU)) OnVoiceDestRequest();
      break;
    default:
      break;
  }
  return CDialog::OnCopyData(pWnd, pCopyDataStruct);
}

void CVelkarisDlg::OnCardRequest(BYTE bRequest) {
  switch (bRequest) {
    case CARD_MODEM_REQUEST:
      SendModemCardRequest();
      break;
    case CARD_LINK_CONNECT:
      WriteLog("%s 카드 응용프로그램에서 Data 통신 연결 요청\r\n", "<I>");
      RequestLink(LINKREQ_CARD);
      break;
    case CARD_LINK_RELEASE:
      WriteLog("%s 카드 응용프로그램에서 Data 통신 연결 해제 요청\r\n", "<I>");
      ReleaseLink(LINKREQ_CARD);
      break;
    case CARD_METER_BUTTONS:
      WriteLog("%s 카드 응용프로그램에서 미터기 버튼정보 요청\r\n", "<I>");
      SendMeterButtonInfo();
      break;
    case CARD_GPS:
      WriteLog("%s 카드 응용프로그램에서 GPS Data 요청\r\n", "<I>");
      ReqGps();
      break;
    default:
      WriteLog("%s ### 카드 응용프로그램에서 요청[%02x] ###\r\n", "<I>", bRequest);
      break;
  }
}

void CVelkarisDlg::OnMeterData(const BYTE* pData, int nLength) {
  if (nLength < 2) return;
  WriteLog("%s COPYDATA_METERDATA[%d][%d]\r\n", "<I>", nLength, pData[0]);
  switch (pData[0]) {
    case METER_KIND_STATE: {
      if (nLength >= 17) {
        char szDigits[8];
        snprintf(szDigits, sizeof(szDigits), "%02x%02x%02x", pData[14], pData[15], pData[16]);
        g_CallData.SetCarNumberDigits(szDigits, 6);
      }
      HWND hMeter = ::FindWindowW(NULL, SIBLING_METER);
      if (pData[1] == 1) {
        if (hMeter) ::SendMessageW(hMeter, UM_METER_CMD, MTC_RIDE_ECHO, 2);
        PostMessage(UM_METER_VACANT, 0, 0);
      } else if (pData[1] == 2 || pData[1] == 4) {
        if (hMeter) ::SendMessageW(hMeter, UM_METER_CMD, MTC_RIDE_ECHO, 1);
        PostMessage(UM_METER_OCCUPIED, 0, 0);
      }
      break;
    }
    case METER_KIND_TACHO_SAVED: {
      WriteLog("%s 타코전송 확인\r\n", "<I>");
      SYSTEMTIME st;
      GetLocalTime(&st);
      char szPath[MAX_PATH];
      snprintf(szPath, sizeof(szPath), "%s\\%04d%02d%02d%02d%02d%02d-%s-%02d%02d.tco", "\\ResidentFlash\\TachoSave",
               st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, g_CallData.GetCarNumberDigits(),
               st.wMinute, st.wSecond);
      CreateDirectoryW(_T("\\ResidentFlash\\TachoSave"), NULL);
      CPatchList::CP("\\Taco.dat", szPath, 1);
      SendMeterTachoSaved();
      break;
    }
    case METER_KIND_TACHO_CLEARED:
      WriteLog("%s 타코클리어 확인\r\n", "<I>");
      CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\TachoSave", "\\SDMMC\\Tacho", 0, "*.*");
      CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\TachoSave", "\\ResidentFlash\\Tacho", 1, "*.*");
      ::SendNotifyMessageW(m_hWnd, UM_COMMAND, UMC_TACHO, 2);
      break;
    case METER_KIND_TACHO_LEFT:
      if (nLength >= 6)
        WriteLog("%s 타코잔량[%d]\r\n", "<I>",
                 static_cast<int>(pData[2] | (pData[3] << 8) | (pData[4] << 16) | (static_cast<unsigned>(pData[5]) << 24)));
      break;
    default:
      break;
  }
}

void CVelkarisDlg::OnAroundCall(const char* pszText, int nLength) {
  if (nLength <= 2 || g_CallData.GetDispatching() == 1) return;
  const int nState = g_CallData.GetCallState();
  if (nState == CALLSTATE_DISPATCHED || nState == CALLSTATE_DISPATCHING) return;
  int nAt = 0;
  if (pszText[0] == 0x0B && pszText[1] == 0x0B) {
    if (nLength < AROUND_PREFIXED_MIN) {
      WriteLog("%s %s[%d] 주변콜 길이 오류[%d]\r\n", "<E>", "CVelkarisDlg::OnAroundCall", __LINE__, nLength);
      return;
    }
    nAt = 2;
  }
  // The seconds are converted on their own: atoi of the text would run into the words behind.
  char szSeconds[3] = {pszText[nAt], pszText[nAt + 1], 0};
  const char* pszBody = pszText + nAt + 2;
  RunAroundCallDlg(CString(pszBody, static_cast<int>(strnlen(pszBody, static_cast<size_t>(nLength - nAt - 2)))),
                   atoi(szSeconds));
}

void CVelkarisDlg::OnSmsPdu(const char* pszHex) {
  CSMSFmt fmt;
  fmt.Decode(pszHex, static_cast<int>(strlen(pszHex)));
  CString strText = fmt.GetText();
  strText.Remove(u'%');
  const std::string strCp949 = platform::Utf16ToCp949(strText.GetString(), strText.GetLength());
  char szText[SMS_TEXT_SIZE] = {0};
  const size_t nKeep = platform::CutCp949(strCp949.c_str(), sizeof(szText) - 1);
  memcpy(szText, strCp949.data(), nKeep);
  DispatchSmsText(szText, static_cast<UINT>(nKeep), 1, IsOrderSender(fmt.GetSender()));
}

void CVelkarisDlg::OnVoiceDestRequest() {
  if (g_CallData.GetCallLogin() == 0)
    RunCallMsgDlg(_T("콜서비스 초기화 중입니다."), CString());
  else if (IsVolumeMuted() == 1)
    RunCallMsgDlg(_T("음소거 해제 후 사용해 주세요."), CString());
  else
    RunVoiceRecognizeDlg(2, 0);
}

void CVelkarisDlg::WritePayInfoBcd(const BYTE* pData, UINT nLength, UINT uCode) {
  if (pData == NULL || nLength < PAYINFO_BCD_MIN) return;
  char szCurTime[16], szCallFee[8], szTakeOnFee[8], szTakeOnTime[8], szTakeOffTime[8], szTakeOnMileage[8];
  char szTakeOffMileage[8] = "0";
  snprintf(szCurTime, sizeof(szCurTime), "20%02x%02x%02x%02x%02x%02x", pData[6], pData[7], pData[8], pData[9],
           pData[10], pData[11]);
  Bcd3(pData + 17, szCallFee);
  Bcd3(pData + 20, szTakeOnFee);
  Bcd3(pData + 24, szTakeOnTime);
  Bcd3(pData + 28, szTakeOffTime);
  Bcd3(pData + 31, szTakeOnMileage);
  if (uCode == COPYDATA_PAYINFO_K && nLength >= PAYINFO_BCD_MILEAGE_MIN) Bcd3(pData + 34, szTakeOffMileage);
  char szText[PAYINFO_TEXT_SIZE];
  snprintf(szText, sizeof(szText), kPayFormat, g_CallData.GetDriverId(), PayKind(uCode), szCallFee, szTakeOnFee,
           szCurTime, szTakeOnTime, szTakeOffTime, szTakeOnMileage, szTakeOffMileage);
  WritePayFile(szCurTime, szText);
}

void CVelkarisDlg::WritePayInfoAscii(const char* pData, UINT nLength, UINT uCode) {
  if (pData == NULL || nLength < PAYINFO_ASCII_MIN) return;
  // Its bytes name the file and go into the JSON as they are: digits only.
  for (UINT i = 7; i < PAYINFO_ASCII_MIN; i++) {
    if (pData[i] < '0' || pData[i] > '9') {
      WriteLog("%s %s[%d] 요금 레코드 오류[%s][%u][%02x]\r\n", "<E>", "CVelkarisDlg::WritePayInfoAscii", __LINE__,
               PayKind(uCode), i, static_cast<BYTE>(pData[i]));
      return;
    }
  }
  char szCurTime[16], szTakeOnTime[8], szTakeOffTime[8], szTakeOnFee[8], szTakeOnMileage[8], szCallFee[8];
  snprintf(szCurTime, sizeof(szCurTime), "20%.10s00", pData + 7);
  AsciiField(pData + 17, 4, "00", szTakeOnTime, sizeof(szTakeOnTime));
  AsciiField(pData + 21, 4, "00", szTakeOffTime, sizeof(szTakeOffTime));
  AsciiField(pData + 25, 6, "", szTakeOnFee, sizeof(szTakeOnFee));
  AsciiField(pData + 31, 6, "", szTakeOnMileage, sizeof(szTakeOnMileage));
  AsciiField(pData + 37, 6, "", szCallFee, sizeof(szCallFee));
  char szText[PAYINFO_TEXT_SIZE];
  snprintf(szText, sizeof(szText), kPayFormat, g_CallData.GetDriverId(), PayKind(uCode), szCallFee, szTakeOnFee,
           szCurTime, szTakeOnTime, szTakeOffTime, szTakeOnMileage, "0");
  WritePayFile(szCurTime, szText);
}

void CVelkarisDlg::CheckBuildOption(const char* pszText, const char* pszName) {
  char szOwn[64];
  snprintf(szOwn, sizeof(szOwn), "%d%d %s%s", 1, 5, "법인 ", "미터기데이타 ");
  const char* pszGot = pszText != NULL ? pszText : "";
  if (strcmp(szOwn, pszGot) == 0) {
    WriteLog("CheckBuildOption Call[%s] %s[%s] Success\r\n", szOwn, pszName, pszGot);
    return;
  }
  WriteLog("CheckBuildOption Call[%s] %s[%s] Fail\r\n", szOwn, pszName, pszGot);
  ::MessageBoxW(m_hWnd, CString(szOwn), NULL, MB_OK);
}

int CVelkarisDlg::IsVolumeMuted() {
  CRegistryKey key(NULL);
  if (!key.Open(HKEY_CURRENT_USER, _T("ControlPanel\\Volume"))) return 0;
  DWORD dwVolume = 1;
  if (!key.QueryDWORD(_T("Volume"), &dwVolume)) return 0;
  return dwVolume == 0 ? 1 : 0;
}

void CVelkarisDlg::AddNotice(const CString& strText, int bShow) {
  const int nIndex = g_SmsHst.Add(strText, _T(""));
  if (IsOpen(m_pCallSmsHstDlg)) m_pCallSmsHstDlg->SendMessage(UM_REFRESH, 0, 0);
  if (bShow || m_bSmsToday == 1) RunSmsMsgDlg(nIndex, g_SmsHst.GetText(nIndex), g_SmsHst.GetTime(nIndex));
}
