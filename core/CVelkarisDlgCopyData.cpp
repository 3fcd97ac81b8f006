// The data the sibling programs hand the main window by WM_COPYDATA, on the user-interface thread.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CCallData.h"
#include "CCheckCmd.h"
#include "CDTGSession.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CVelkarisDlg.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CDTGSession g_DTGSession;

namespace {

enum { METER_KIND_STATE = 1, METER_KIND_TACHO_SAVED = 6, METER_KIND_TACHO_CLEARED = 8, METER_KIND_TACHO_LEFT = 9 };

}  // namespace

BOOL CVelkarisDlg::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  if (pCopyDataStruct == NULL) return CDialog::OnCopyData(pWnd, pCopyDataStruct);
  // A copy one byte longer ends every text payload.
  const int nLength = pCopyDataStruct->lpData != NULL ? static_cast<int>(pCopyDataStruct->cbData) : 0;
  std::vector<BYTE> data(static_cast<size_t>(nLength) + 1, 0);
  if (nLength > 0) memcpy(data.data(), pCopyDataStruct->lpData, static_cast<size_t>(nLength));
  switch (pCopyDataStruct->dwData) {
    case COPYDATA_METERDATA:
      OnMeterData(data.data(), nLength);
      break;
    case COPYDATA_PHONENUMBER: {
      const char* pszPhone = reinterpret_cast<const char*>(data.data());
      g_CallData.SetModemPhoneNum(pszPhone, nLength);
      if (m_pCheckCmd) m_pCheckCmd->SetPhoneNumber(pszPhone);
      g_DTGSession.SetPhoneNumber(pszPhone);
      // not yet: g_VoiceData.SetPhoneNumber (the voice search)
      SavePhoneFiles();
      break;
    }
    default:
      break;
  }
  return CDialog::OnCopyData(pWnd, pCopyDataStruct);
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
