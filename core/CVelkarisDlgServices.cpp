// The main dialog's service threads: each sleeps on its named event (or on its UDP port), asks
// for the data link, runs one request of g_CallData and hands what concerns the screens to the
// main window with SendMessage.
#include <cstring>

#include "CBlockingSocket.h"
#include "CCallData.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "NetDefs.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"
#include "UserMessages.h"

namespace {

const DWORD kLoginSettleMs = 180000;  // tachograph uploads wait this long after the login
const UINT kCopyTimeoutMs = 5000;

// One wake-up of an event thread; 0 once the program ends.
int WaitJob(CVelkarisDlg* pDlg, HANDLE hEvent) {
  if (pDlg->m_bStop) return 0;
  WaitForSingleObject(hEvent, INFINITE);
  return pDlg->m_bStop ? 0 : 1;
}

int IsCarEmpty() { return g_CallData.GetRideState() != 1; }

// A pushed text to the main window as WM_COPYDATA, without its terminating zero.
void RelayUdpText(CVelkarisDlg* pDlg, DWORD dwCode, const char* pszText, const char* pszWho) {
  const size_t nLength = strnlen(pszText, CCallData::UDP_DATA_WIDTH);
  if (nLength == 0) return;
  if (!CopyToWindow(pDlg->m_hWnd, dwCode, pszText, static_cast<DWORD>(nLength), kCopyTimeoutMs))
    WriteLog("%s %s[%d] Udp Message[%d] 응답에 실패하였습니다.Error[%d]\r\n", "<E>", pszWho, __LINE__,
             static_cast<int>(dwCode), static_cast<int>(GetLastError()));
}

}  // namespace

DWORD WINAPI CVelkarisDlg::ThreadWaitArea(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (WaitJob(pDlg, pDlg->m_hWaitAreaEvent)) {
    if (g_CallData.GetWaitAreaRegistered() != 0) continue;
    if (pDlg->WaitLinkPolls(LINKREQ_WAITAREA, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW)) {
      if (IsCarEmpty() && g_CallData.ReqWaitArea() == 1 && IsCarEmpty()) {
        WPARAM wState = g_CallData.GetWaitAreaCode() == 0 ? 4 : g_CallData.GetWaitAreaRegistered() ? 2 : 1;
        ::SendMessageW(pDlg->m_hWnd, UM_WAIT_AREA, wState, 0);
      }
    } else {
      WriteLog("%s [대기지역] Data 통신 연결 실패\r\n", "<E>");
      // The strip shows what the object holds.
      ::SendMessageW(pDlg->m_hWnd, UM_WAIT_AREA, 1, 0);
    }
    pDlg->ReleaseLink(LINKREQ_WAITAREA);
  }
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadDeferredPayment(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (WaitJob(pDlg, pDlg->m_hDeferredPaymentEvent)) {
    if (pDlg->WaitLinkPolls(LINKREQ_DEFERRED, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW)) {
      const int nTotal = g_CallData.ReqDeferredPayment();
      if (nTotal > 0) ::SendMessageW(pDlg->m_hWnd, UM_COMMAND, UMC_DEFERRED_PAYMENT_DONE, nTotal);
    } else {
      WriteLog("%s [후불] Data 통신 연결 실패\r\n", "<E>");
    }
    pDlg->ReleaseLink(LINKREQ_DEFERRED);
  }
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadTacho(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (WaitJob(pDlg, pDlg->m_hTachoEvent)) {
    if (GetTickCount() - g_CallData.GetLoginTick() <= kLoginSettleMs) continue;
    if (!CPatchList::IsFolderFiles("\\ResidentFlash\\Tacho", 0)) continue;
    if (pDlg->WaitLinkPolls(LINKREQ_TACHO, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW))
      g_CallData.CheckTachoFile();
    else
      WriteLog("%s [타코] Data 통신 연결 실패\r\n", "<E>");
    pDlg->ReleaseLink(LINKREQ_TACHO);
  }
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadVerificationConnection(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (WaitJob(pDlg, pDlg->m_hVerificationConnectionEvent)) {
    if (!pDlg->m_bLinkUp) continue;
    if (CBlockingSocket::CheckPPPState() == 1) {
      WriteLog("%s 연결확인[정상] @@@@@@\r\n", "<I>");
    } else {
      WriteLog("%s 연결확인[비정상] @@@@@@\r\n", "<I>");
      // VelkModem sets the link up again.
      NotifySibling(SIBLING_MODEM, UM_LINK_CHECK_FAILED, 0, 0);
    }
  }
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadUdpListen(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (!pDlg->m_bStop) {
    const int nKind = g_CallData.ListenUdp();
    if (pDlg->m_bStop) break;
    if (nKind == UDPKIND_SMS) {
      WriteLog("%s UDP Listen으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      pDlg->m_cTrackNow = 8;
    }
    RelayUdpText(pDlg, COPYDATA_SMS, g_CallData.GetUdpData(), "CVelkarisDlg::ThreadUdpListen");
  }
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadCallInfoUdpListen(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (!pDlg->m_bStop) {
    const int nKind = g_CallData.ListenCallInfoUdp();
    if (pDlg->m_bStop) break;
    if (nKind != UDPKIND_CALLINFO) continue;
    WriteLog("%s UDP Listen Call Info 수신@@@@@@\r\n", "<I>");
    RelayUdpText(pDlg, COPYDATA_AROUNDCALL, g_CallData.GetCallInfoUdpData(), "CVelkarisDlg::ThreadCallInfoUdpListen");
  }
  return 1;
}
