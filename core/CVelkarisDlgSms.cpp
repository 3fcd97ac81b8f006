// Orders and notices in texts from outside (SMS relayed by the modem, UDP pushes, the notice of a
// dispatch reply), on the user-interface thread. The first order word found anywhere in the
// upper-cased body is carried out; a text without one is a notice, kept when it came in a known
// frame or from the dispatch server, else dropped as spam.
#include <cstdio>
#include <cstring>
#include <string>

#include "CAirUpdate.h"
#include "CCallData.h"
#include "CCheckCmd.h"
#include "CLogWriter.h"
#include "CVelkarisDlg.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"

namespace {

enum EFrame { FRAME_NONE, FRAME_VT, FRAME_TOUR };

enum {
  LOG_WORD_LENGTH = 5,     // "#LOG#"
  CANCEL_ID_FROM = 12,     // the last '#' of "#CALL_CANCEL#" at the earliest
  LOG_TEXT_SIZE = 1024,
};

const char kTrackNowText[] = "2\x0B" "1\x0B" "T\x0B" "A0000B0101\x0B";
const char kLogMarker[] = "\\ResidentFlash\\Velkaris\\LogMsg";

struct SLockOrder {
  const char* pszWord;
  int nCode;
};
const SLockOrder kLockOrders[] = {
    {"#START#1", SVCLOCK_CALL_STOP},      {"#START#2", SVCLOCK_CARD_STOP}, {"#START#3", SVCLOCK_CALL_CARD_STOP},
    {"#START#4", SVCLOCK_CARD_ONLY},      {"#STOP#", SVCLOCK_RESUME},      {"#START#9", SVCLOCK_CALL_TORVIK_STOP},
};

// Upper case for the search only; the second byte of a double-byte character stays as it is.
std::string MakeKey(const char* pBody, size_t nLength) {
  std::string strKey(pBody, nLength);
  for (size_t i = 0; i < strKey.size(); i++) {
    const BYTE b = static_cast<BYTE>(strKey[i]);
    if (IsDBCSLeadByteEx(CP_ACP, b) && i + 1 < strKey.size())
      i++;
    else if (b >= 'a' && b <= 'z')
      strKey[i] = static_cast<char>(b - 'a' + 'A');
  }
  return strKey;
}

// The whole text as a log line may show it: a maintenance order's account and password masked.
std::string LogText(const char* pText, UINT nLength) {
  char szMasked[LOG_TEXT_SIZE];
  CCheckCmd::MaskCommand(pText, static_cast<int>(nLength), szMasked, sizeof(szMasked));
  return szMasked;
}

}  // namespace

void CVelkarisDlg::DispatchSmsText(char* pText, UINT nLength, int bNotice, int bOrdersAllowed) {
  if (pText == NULL || nLength <= 2) return;

  EFrame eFrame = FRAME_NONE;
  UINT nOffset = 0;
  if (pText[0] == 0x0B && pText[1] == 0x0B) {
    eFrame = FRAME_VT;
    nOffset = 2;
  } else if (nLength >= 4 && pText[0] == '2' && pText[1] == 0x0B && pText[2] == '3' && pText[3] == '&') {
    eFrame = FRAME_TOUR;
    nOffset = 4;
    for (UINT i = nOffset; i < nLength; i++)
      if (pText[i] == 0x0B) pText[i] = 0;
  }
  const char* pBody = pText + nOffset;
  const size_t nBody = strnlen(pBody, nLength - nOffset);
  const CString strBody(pBody, static_cast<int>(nBody));
  const std::string strKey = MakeKey(pBody, nBody);
  auto Has = [&strKey](const char* pszWord) { return strKey.find(pszWord) != std::string::npos; };

  if (bOrdersAllowed) {
    const int bUpdate = Has("#VELKUP#");
    if (bUpdate || Has("#HIDEUP#")) {
      const std::string strLog = LogText(pText, nLength);
      if (bUpdate)
        WriteLog("%s 에어업데이트 메시지 수신[%s]\r\n", "<I>", strLog.c_str());
      else
        WriteLog("%s 에어업데이트[UI표출안함] 메시지 수신[%s]\r\n", "<I>", strLog.c_str());
      char szUrl[CAirUpdate::URL_SIZE] = {0};
      if (CAirUpdate::CheckVersion(pText, nLength, szUrl) == 1) {
        if (szUrl[0]) g_CallData.SetUpdateServer(szUrl);
        CAirUpdate::DeleteUpdatePeriod();
        if (!bUpdate) m_bSilentUpdate = 1;
        m_bUpdatePending = 1;
      } else {
        WriteLog("%s 업데이트 실행안함[%s]\r\n", "<I>", strLog.c_str());
      }
      return;
    }
    for (const SLockOrder& order : kLockOrders) {
      if (!Has(order.pszWord)) continue;
      g_CallData.SetSmsLock(order.nCode);
      g_CallData.LoadLauncherVersion();
      g_CallData.LoadPppVersion();
      ApplyServiceLock();
      return;
    }
    if (Has(kTrackNowText)) {
      WriteLog("%s SMS으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      m_cTrackNow = 7;
      return;
    }
    if (Has("#CMD#")) {
      if (m_pCheckCmd && m_pCheckCmd->ParseCommand(pText, static_cast<int>(nLength), 1) == 1 && m_hLogEvent)
        SetEvent(m_hLogEvent);
      return;
    }
    if (Has("#LOG#")) {
      DeleteFileW(_T("\\ResidentFlash\\Velkaris\\LogMsg"));
      if (!Has("OFF")) {
        FILE* fp = platform::DeviceFopen(kLogMarker, "ab");
        if (fp != NULL) {
          if (nOffset + LOG_WORD_LENGTH < nLength)
            fwrite(pText + nOffset + LOG_WORD_LENGTH, 1, nLength - nOffset - LOG_WORD_LENGTH, fp);
          fclose(fp);
        }
      }
      CLogWriter::Instance()->LoadSwitches();
      g_CallData.LoadLauncherVersion();
      g_CallData.LoadPppVersion();
      NotifySibling(SIBLING_MODEM, UM_ALIVE, ALIVE_LOG_SWITCH, 0);
      NotifySibling(SIBLING_METER, UM_ALIVE, ALIVE_LOG_SWITCH, 0);
      NotifySibling(SIBLING_CHECKER, UM_ALIVE, ALIVE_LOG_SWITCH, 0);
      return;
    }
    if (Has("#CALL_CANCEL#")) {
      const char* pId = NULL;
      for (UINT i = CANCEL_ID_FROM; i + 1 < nLength; i++)
        if (pText[i] == '#') pId = pText + i + 1;
      if (pId != NULL) {
        const std::string strId(pId, strnlen(pId, static_cast<size_t>(pText + nLength - pId)));
        if (g_CallData.CheckCallCancelID(strId.c_str()) == 1) {
          AddNotice(strBody, bNotice);
          CloseCallServiceDlg(0);
        }
      }
      return;
    }
  }

  if (eFrame == FRAME_VT) {
    AddNotice(strBody, bNotice);
    WriteLog("%s Modem 공지사항 수신\r\n", "<I>");
  } else if (pText[0] == ' ' && pText[1] == ' ') {
    AddNotice(strBody, bNotice);
    WriteLog("%s Modem 공지사항 수신2\r\n", "<I>");
  } else if (eFrame == FRAME_TOUR) {
    AddNotice(strBody, bNotice);
    WriteLog("%s 관광콜 공지사항 수신\r\n", "<I>");
  } else if (bNotice == 1) {
    WriteLog("%s 스팸 메시지 수신\r\n", "<I>");
  } else {
    AddNotice(strBody, 0);
    WriteLog("%s Call 공지사항 수신\r\n", "<I>");
  }
}
