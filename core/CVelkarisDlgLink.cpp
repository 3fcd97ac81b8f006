// Data-link arbitration: the requester mask of the main dialog, the requests and releases of the
// program's threads and of the card program, and the waits for VelkModem's link-up notice.
//
// The mask is changed with atomic read-modify-writes from any thread. A wait does not clear a
// shared notice flag (a second thread starting its wait would wipe a notice the first had not yet
// seen): it remembers the link-up count at its start and ends on a later notice.
#include "CVelkarisDlg.h"

#include "CCallData.h"
#include "CLogWriter.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

std::atomic<int> g_bBootLinkDropped{0};

namespace {

// Clears `clear` and sets `set` in one step; returns the new mask.
DWORD ChangeMask(std::atomic<DWORD>& mask, DWORD clear, DWORD set) {
  DWORD old = mask.load();
  DWORD next;
  do {
    next = (old & ~clear) | set;
  } while (!mask.compare_exchange_weak(old, next));
  return next;
}

// Clears `bits`; returns whether any of them was set.
bool ClearBits(std::atomic<DWORD>& mask, DWORD bits) { return (mask.fetch_and(~bits) & bits) != 0; }

}  // namespace

int CVelkarisDlg::RequestLink(DWORD dwBit) {
  if (dwBit & LINKREQ_CARD) {
    m_dwCardLinkTick = GetTickCount();
    ::SendNotifyMessageW(m_hWnd, UM_CARD_VIEW, 1, 0);
  }
  DWORD dwMask = ChangeMask(m_dwLinkRequest, dwBit == LINKREQ_J ? 0u : LINKREQ_J, dwBit);
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_BUSINESS, 0);
  WriteLog("%s Data 연결 시도[0x%08x][0x%08x]\r\n", "<I>", dwBit, dwMask);

  HWND hModem = ::FindWindowW(NULL, SIBLING_MODEM);
  if (hModem) {
    ::SendNotifyMessageW(hModem, UM_LINK_CONNECT, (dwBit & LINKREQ_CARD) ? 1 : 0, 0);
    return 1;
  }
  Sleep(1000);
  return 0;
}

int CVelkarisDlg::IsLinkKeptForOffers() {
  if (g_CallData.GetCallLogin() && g_CallData.IsRestState() != 1 && g_CallData.GetGpsSend() &&
      g_CallData.IsCallServiceLocked() != 1 && g_CallData.GetRideState() != 1 && g_CallData.GetCallState() != 1 &&
      g_CallData.IsExternalCallState() != 1)
    return 1;
  // Asked without its outputs: only the track-report thread switches take-on offers on.
  if (g_CallData.CheckTakeOnCall(NULL, NULL) == 1 && g_CallData.GetTakeOnCallState() != 1) return 1;
  return 0;
}

void CVelkarisDlg::ReleaseLink(DWORD dwBit) {
  DWORD dwNow = GetTickCount();
  // A card request lapses 4 minutes after it was made, at anyone's release.
  if ((m_dwLinkRequest.load() & LINKREQ_CARD) && dwNow - m_dwCardLinkTick.load() > LINK_CARD_EXPIRY_MS &&
      ClearBits(m_dwLinkRequest, LINKREQ_CARD))
    ::SendNotifyMessageW(m_hWnd, UM_CARD_VIEW, 2, 0);
  if (dwBit == LINKREQ_CARD) ::SendNotifyMessageW(m_hWnd, UM_CARD_VIEW, 2, 0);
  if (dwBit == LINKREQ_REPORT) ClearBits(m_dwLinkRequest, LINKREQ_PRECONNECT);
  int bLogin = g_CallData.GetCallLogin() == 1;
  if (bLogin) ClearBits(m_dwLinkRequest, LINKREQ_BOOT);
  if (!bLogin && g_bBootLinkDropped.load() == 0 && dwNow - m_dwStartTick > LINK_BOOT_DROP_MS &&
      g_bBootLinkDropped.exchange(1) == 0)
    ClearBits(m_dwLinkRequest, LINKREQ_BOOT);

  DWORD dwMask = ChangeMask(m_dwLinkRequest, dwBit, 0);
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_BUSINESS, 0);
  WriteLog("%s Data 연결해제 시도[0x%08x][0x%08x]\r\n", "<I>", dwBit, dwMask);

  HWND hModem = ::FindWindowW(NULL, SIBLING_MODEM);
  if (!hModem || dwMask != 0) return;
  if (IsLinkKeptForOffers()) return;
  if (dwBit == LINKREQ_CARD) return;  // the card program gives the link back itself
  ::SendNotifyMessageW(hModem, UM_LINK_DISCONNECT, 0, 0);
}

int CVelkarisDlg::IsLinkUpSince(DWORD dwWaitStart) const {
  return m_dwLinkUpCount.load() != dwWaitStart && m_bLinkUpNotice.load() == 1;
}

int CVelkarisDlg::WaitLinkPolls(DWORD dwBit, int nPolls, int nEvery) {
  DWORD dwStart = m_dwLinkUpCount.load();
  for (int i = 0; i < nPolls; ++i) {
    if (IsLinkUpSince(dwStart)) break;
    if (i % nEvery == 0) {
      if (!RequestLink(dwBit)) return 0;
    } else if (m_bStop.load()) {
      break;
    }
    Sleep(100);
  }
  return IsLinkUpSince(dwStart);
}

int CVelkarisDlg::WaitLink(DWORD dwBit, int bSlow) {
  return WaitLinkPolls(dwBit, dwBit == LINKREQ_REPORT ? LINKWAIT_POLLS_REPORT : LINKWAIT_POLLS,
                       bSlow == 1 ? LINKWAIT_EVERY_SLOW : LINKWAIT_EVERY_FAST);
}

void CVelkarisDlg::OnLinkUp() {
  m_bLinkUpNotice = 1;
  m_bLinkUp = 1;
  ++m_dwLinkUpCount;  // after the flag: a wait that sees the count sees the flag
}

void CVelkarisDlg::OnLinkDown(WPARAM wParam) {
  m_bLinkUpNotice = 0;
  if (wParam == 0) m_bLinkUp = 0;
}

void CVelkarisDlg::OnCardLine() {
  if (g_CallData.GetCallLogin() == 1 ||
      (g_CallData.IsCardServiceLocked() == 0 && GetTickCount() - m_dwStartTick > 600000u))
    ClearBits(m_dwLinkRequest, LINKREQ_BOOT);

  DWORD dwMask = m_dwLinkRequest.load();
  for (;;) {
    if (dwMask != 0 && dwMask != LINKREQ_PRECONNECT) {
      // Someone still needs the link: a track report waiting for its reply gives up instead.
      g_CallData.SetSendGpsAbort(1);
      // The voice search holds the link: the driver is told to finish it first.
      if (dwMask & LINKREQ_VOICE) ShowCallMessage("음성목적지 종료 후 카드결제 이용바랍니다.");
      return;
    }
    if (m_dwLinkRequest.compare_exchange_weak(dwMask, 0)) break;
  }
  HWND hModem = ::FindWindowW(NULL, SIBLING_MODEM);
  if (hModem) ::SendNotifyMessageW(hModem, UM_LINK_DISCONNECT, 0, 0);
}
