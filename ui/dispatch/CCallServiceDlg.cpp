#include "CCallServiceDlg.h"

#include "CLogWriter.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const int READY_CALL_SERVICE = 4;
const int FIRST_BUTTON_SLOT = 104;
const int BUTTON_COUNT = 18;

enum {
  TIMER_SUMMARY = 101,
  TIMER_ROUTE_GUIDE = 102,
};
const UINT SUMMARY_MS = 500;
const UINT ROUTE_GUIDE_MS = 20000;

enum {
  BTN_CLOSE = 0,
  BTN_REGISTER = 1,
  BTN_INFO_VIEW = 2,
  BTN_ACCEPT = 3,
  BTN_REFUSE = 4,
  BTN_POINT_VIEW = 5,
  BTN_ROUTE_GUIDE = 6,
  BTN_BOARDING_FAIL = 7,
  BTN_TOUR_OK = 8,
  BTN_VOICE_CALL = 9,
  BTN_MANUAL_TAKE_ON = 10,
  BTN_TMAP_CLOSE = 11,
  BTN_TMAP_ACCEPT = 12,
  BTN_TMAP_REFUSE = 13,
  BTN_TMAP_POINT_VIEW = 14,
  BTN_TMAP_ROUTE_GUIDE = 15,
  BTN_TMAP_BOARDING_FAIL = 16,
  BTN_TMAP_VOICE_CALL = 17,
};

const int ANSWER_ACCEPT = 1;
const int ANSWER_REFUSE = 2;
const int RESULT_BOARDING_FAIL = 5;
const int WAIT_AREA_REGISTER = 3;

const int FONT_HEIGHTS[14] = {22, 26, 32, 34, 36, 40, 48, 60, 70, 80, 90, 100, 110, 120};

// Offer sounds and detail announcements by tag, tested in this order; the last is for any other.
struct MODE_SOUND {
  LPCWSTR pszTag;
  int nOffer;
  int nAnnounce;
};
const MODE_SOUND MODE_SOUNDS[] = {
    {u"[V]", 75, 76}, {u"[T]", 70, 71}, {u"[H]", 78, 79}, {u"[강]", 80, 81}, {u"[후]", 82, 83}, {NULL, 59, 1},
};

CString Trimmed(const CString& str) {
  CString s = str;
  s.Trim();
  return s;
}

}  // namespace

CCallServiceDlg::CCallServiceDlg(CCallServiceInfo info, int nMode, CString strStartName, CString strDestName,
                                 CString strPhone, CString strReserveText, CString strMemo, CString strAddFee,
                                 CWnd* pParent)
    : CChildDlg(IDD, pParent, "CCallServiceDlg"),
      m_info(info),
      m_pendingInfo(info),
      m_nMode(nMode),
      m_nPendingMode(nMode),
      m_nBlink(1) {
  m_nReadyFlag = READY_CALL_SERVICE;
  m_bFrontOnRefresh = 1;
  m_bCaptures = 0;
  m_nFirstButton = FIRST_BUTTON_SLOT;
  m_nButtonCount = BUTTON_COUNT;
  for (int i = 0; i < FONT_COUNT; ++i) m_hFont[i] = NULL;
  UpdateSummaryTexts();
  AdoptTexts(nMode, strStartName, strDestName, strPhone, strReserveText, strMemo, strAddFee);
  m_strPendingStart = m_strStart;
  m_strPendingDest = m_strDest;
  m_strPendingPhone = m_strPhone;
  m_strPendingReserve = m_strReserve;
  m_strPendingMemo = m_strMemo;
  m_strPendingFee = m_strFee;
  ApplyChineseTourRule();
  UpdateWaitingText();
}

void CCallServiceDlg::SetCallService(CCallServiceInfo info, int nMode, CString strStartName, CString strDestName,
                                     CString strPhone, CString strReserveText, CString strMemo, CString strAddFee) {
  m_pendingInfo = info;
  // The details stay on screen while the car drives to the customer.
  m_nPendingMode = (m_nMode == 1 && nMode == 7) ? 1 : nMode;
  m_strPendingStart = strStartName;
  m_strPendingDest = strDestName;
  m_strPendingPhone = strPhone;
  m_strPendingReserve = strReserveText;
  m_strPendingMemo = strMemo;
  m_strPendingFee = strAddFee;
}

void CCallServiceDlg::AdoptTexts(int nMode, const CString& strStart, const CString& strDest, const CString& strPhone,
                                 const CString& strReserve, const CString& strMemo, const CString& strFee) {
  m_nMode = nMode;
  m_strStart = Trimmed(strStart);
  m_strDest = Trimmed(strDest);
  m_strPhone = Trimmed(strPhone);
  m_strReserve = Trimmed(strReserve);
  m_strMemo = Trimmed(strMemo);
  m_strFee = Trimmed(strFee);
}

void CCallServiceDlg::UpdateWaitingText() {
  m_strWaiting.Format(m_strDest.Compare(u"비등록") != 0 ? u"대기순번 %s명" : u"대기인원 %s명", m_strPhone.GetString());
}

void CCallServiceDlg::ApplyChineseTourRule() {
  // A Chinese tourist call never shows the customer's number nor offers a call to it.
  if (Tag().Compare(u"[중]") != 0) return;
  m_strPhone.Empty();
  m_info.m_nVoiceCall = 0;
}

int CCallServiceDlg::IsTmapTag() const { return Tag().Compare(u"[T]") == 0 || Tag().Compare(u"[H]") == 0; }

int CCallServiceDlg::IsTourReservation() const { return m_strReserve.Find(u"관광예약") >= 0; }

BOOL CCallServiceDlg::OnInitDialog() {
  PlayModeSound();  // before anything shows
  SetWindowText(u"CallServiceDlg");
  m_nBlink = 1;
  return CChildDlg::OnInitDialog();
}

void CCallServiceDlg::CreateFonts() {
  for (int i = 0; i < FONT_COUNT; ++i) m_hFont[i] = CreateScreenFont(FONT_HEIGHTS[i]);
}

void CCallServiceDlg::StartTimers() {
  SetTimer(TIMER_SUMMARY, SUMMARY_MS, NULL);
  if (m_nMode == 1) SetTimer(TIMER_ROUTE_GUIDE, ROUTE_GUIDE_MS, NULL);
}

void CCallServiceDlg::PlayModeSound() {
  if (m_nMode != 0 && !(m_nMode == 1 && m_info.m_nAnnounce == 1)) return;
  const MODE_SOUND* pSound = MODE_SOUNDS;
  while (pSound->pszTag != NULL && Tag().Compare(pSound->pszTag) != 0) ++pSound;
  if (m_nMode == 0)
    PlaySoundFile(pSound->nOffer, 1);
  else
    SendToParent(UM_COMMAND, UMC_PLAY_SOUND, pSound->nAnnounce);  // the main window plays the sequence
}

int CCallServiceDlg::UpdateSummaryTexts() {
  CString strElapsed = u"00:00:00";
  if (m_info.m_dwLoginTick != 0) {
    DWORD d = GetTickCount() - m_info.m_dwLoginTick;
    strElapsed.Format(u"%02d:%02d:%02d", static_cast<int>(d / 3600000 % 100), static_cast<int>(d / 60000 % 60),
                      static_cast<int>(d / 1000 % 60));
  }
  m_strLoginTime = m_info.m_strLoginTime;
  CString strTotal;
  strTotal.Format(u"%d", m_info.m_nBoardingSuccess + m_info.m_nBoardingFail);
  m_strSuccess.Format(u"%d", m_info.m_nBoardingSuccess);
  m_strFailure.Format(u"%d", m_info.m_nBoardingFail);
  if (strElapsed.Compare(m_strElapsed) == 0 && strTotal.Compare(m_strTotal) == 0) return 0;
  m_strElapsed = strElapsed;
  m_strTotal = strTotal;
  return 1;
}

void CCallServiceDlg::OnRefresh(WPARAM, LPARAM) {
  const int bModeChanged = m_nPendingMode != m_nMode;
  m_info = m_pendingInfo;
  UpdateSummaryTexts();
  AdoptTexts(m_nPendingMode, m_strPendingStart, m_strPendingDest, m_strPendingPhone, m_strPendingReserve,
             m_strPendingMemo, m_strPendingFee);
  UpdateWaitingText();
  ApplyChineseTourRule();
  if (bModeChanged) PlayModeSound();
  if (m_hWnd == NULL) return;  // the parent closed the screen while answering the announcement
  if (m_nMode == 1) {
    KillTimer(TIMER_ROUTE_GUIDE);
    SetTimer(TIMER_ROUTE_GUIDE, ROUTE_GUIDE_MS, NULL);
  }
}

LRESULT CCallServiceDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_OFFER_KEY) {
    // Outside the program's own messages: anyone may send it, so every use is on record.
    const int nKey = static_cast<int>(wParam & 0xFF);
    const int bObeyed = m_nMode == 0 && (nKey == 'A' || nKey == 'D');
    WriteLog("%s %s[%d] key[%d] mode[%d] %s\r\n", "<I>", "CCallServiceDlg::UM_OFFER_KEY", __LINE__, nKey, m_nMode,
             bObeyed ? "answered" : "ignored");
    if (bObeyed) {
      AnswerOffer(nKey == 'A' ? ANSWER_ACCEPT : ANSWER_REFUSE);
      return 1;
    }
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

LRESULT CCallServiceDlg::OnCloseRequest(WPARAM wParam, LPARAM lParam) {
  // An offer stays until it is answered, unless the main dialog insists.
  if (m_nMode == 0 && wParam == 0) return CDialog::WindowProc(UM_CLOSE, wParam, lParam);
  CloseScreen();
  return 1;
}

void CCallServiceDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_SUMMARY) {
    if (m_nMode == 0 || m_nMode == 1) return;
    if (m_nMode == 4) {
      m_nBlink = 1 - m_nBlink;
      UpdateSummaryTexts();
      InvalidateRect(NULL, FALSE);
    } else if (UpdateSummaryTexts()) {
      InvalidateRect(NULL, FALSE);
    }
  } else if (nIDEvent == TIMER_ROUTE_GUIDE) {
    KillTimer(TIMER_ROUTE_GUIDE);
    PostToParent(UM_COMMAND, UMC_ROUTE_GUIDE, 1);
  }
}

void CCallServiceDlg::OnScreenDestroy() {
  KillTimer(TIMER_SUMMARY);
  PostToParent(UM_COMMAND, UMC_CALL_SCREEN_CLOSED, 0);
}

int CCallServiceDlg::LiveButtons(int* pnButtons) const {
  int n = 0;
  auto add = [&](int nIndex) { pnButtons[n++] = nIndex; };
  const int bVoice = m_info.m_nVoiceCall == 1;
  switch (m_nMode) {
    case 0:
      if (IsTmapTag()) {
        add(BTN_TMAP_CLOSE), add(BTN_TMAP_ACCEPT), add(BTN_TMAP_REFUSE);
      } else {
        add(BTN_CLOSE), add(BTN_ACCEPT), add(BTN_REFUSE);
      }
      break;
    case 1:
      if (IsTourReservation()) {
        // Tour OK sits where the boarding failure is in the other layouts.
        add(BTN_CLOSE), add(BTN_POINT_VIEW), add(BTN_TOUR_OK);
      } else if (IsTmapTag()) {
        add(BTN_TMAP_CLOSE), add(BTN_TMAP_POINT_VIEW), add(BTN_TMAP_ROUTE_GUIDE), add(BTN_TMAP_BOARDING_FAIL);
        if (bVoice) add(BTN_TMAP_VOICE_CALL);
      } else {
        add(BTN_CLOSE), add(BTN_POINT_VIEW), add(BTN_ROUTE_GUIDE), add(BTN_BOARDING_FAIL);
        if (bVoice) add(BTN_VOICE_CALL);
      }
      break;
    case 5:
      add(BTN_CLOSE), add(BTN_REGISTER);
      break;
    case 7:
    case 10:
      add(BTN_CLOSE), add(BTN_INFO_VIEW);
      break;
    case 8:
      add(BTN_CLOSE), add(BTN_MANUAL_TAKE_ON);
      break;
    default:
      add(BTN_CLOSE);
      break;
  }
  return n;
}

int CCallServiceDlg::HitButton(CPoint pt) {
  int nLive[BUTTON_COUNT];
  const int nCount = LiveButtons(nLive);
  for (int i = 0; i < nCount; ++i) {
    HBtnDC* pButton = GetButtonSlot(nLive[i]);
    if (pButton == NULL) continue;
    RECT rc = pButton->GetRect();
    if (PtInRect(&rc, pt)) return nLive[i];
  }
  return -1;
}

BOOL CCallServiceDlg::AcceptsTap(int nIndex) {
  // Registering makes sense only while not registered; otherwise not even the click sounds.
  if (nIndex == BTN_REGISTER) return m_strDest.Compare(u"비등록") == 0;
  return TRUE;
}

void CCallServiceDlg::OnButtonTap(int nIndex) {
  switch (nIndex) {
    case BTN_CLOSE:
    case BTN_TMAP_CLOSE:
      if (m_nMode == 0) {
        AnswerOffer(ANSWER_REFUSE);
      } else {
        if (m_nMode == 1 && IsTourReservation()) SendToParent(UM_COMMAND, UMC_TOUR_OK, 0);
        CloseScreen();
      }
      break;
    case BTN_REGISTER:
      SendToParent(UM_WAIT_AREA, WAIT_AREA_REGISTER, 0);
      break;
    case BTN_INFO_VIEW:
      m_nMode = 1;
      break;
    case BTN_ACCEPT:
    case BTN_TMAP_ACCEPT:
      AnswerOffer(ANSWER_ACCEPT);
      break;
    case BTN_REFUSE:
    case BTN_TMAP_REFUSE:
      AnswerOffer(ANSWER_REFUSE);
      break;
    case BTN_POINT_VIEW:
    case BTN_TMAP_POINT_VIEW:
      PostToParent(UM_COMMAND, UMC_POINT_VIEW, 0);
      break;
    case BTN_ROUTE_GUIDE:
    case BTN_TMAP_ROUTE_GUIDE:
      PostToParent(UM_COMMAND, UMC_ROUTE_GUIDE, 0);
      break;
    case BTN_BOARDING_FAIL:
    case BTN_TMAP_BOARDING_FAIL:
      SendToParent(UM_COMMAND, UMC_DISPATCH_RESULT, RESULT_BOARDING_FAIL);
      CloseScreen();
      break;
    case BTN_TOUR_OK:
      if (IsTourReservation() && m_nMode == 1) SendToParent(UM_COMMAND, UMC_TOUR_OK, 0);
      CloseScreen();
      break;
    case BTN_VOICE_CALL:
    case BTN_TMAP_VOICE_CALL:
      SendToParent(UM_MODEM_CMD, MDC_DIAL, 0);
      break;
    case BTN_MANUAL_TAKE_ON:
      SendToParent(UM_COMMAND, UMC_MANUAL_TAKE_ON, 1);
      break;
    default:
      break;
  }
}

void CCallServiceDlg::AnswerOffer(int nAnswer) {
  SendToParent(UM_COMMAND, UMC_CALL_ANSWER, nAnswer);
  CloseScreen();
}

void CCallServiceDlg::CloseScreen() {
  if (m_hWnd != NULL) DestroyWindow();
}

HWND CCallServiceDlg::ParentHwnd() const {
  if (m_pParentWnd != NULL && m_pParentWnd->GetSafeHwnd() != NULL) return m_pParentWnd->GetSafeHwnd();
  return m_hWnd != NULL ? ::GetParent(m_hWnd) : NULL;
}

LRESULT CCallServiceDlg::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = ParentHwnd();
  return hParent != NULL ? ::SendMessageW(hParent, message, wParam, lParam) : 0;
}

void CCallServiceDlg::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = ParentHwnd();
  if (hParent != NULL) ::PostMessageW(hParent, message, wParam, lParam);
}
