#include "CVoiceCallDlg.h"

#include "CLogWriter.h"
#include "ParentWindow.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const int READY_FLAG_VOICE_CALL = 13;
const int SLOT_BACKGROUND = 196;
const int SLOT_VOLUME_PANEL = 197;
const int SLOT_FRAME_FIRST = 198;
const int SLOT_BUTTON_FIRST = 201;
const int BUTTON_COUNT = 4;
enum { BUTTON_CALL = 0, BUTTON_HANG_UP = 1, BUTTON_VOLUME_UP = 2, BUTTON_VOLUME_DOWN = 3 };

const UINT TIMER_ANIMATION = 101;
const UINT TIMER_CLOSE = 102;
const UINT TIMER_REDIAL = 103;
const UINT ANIMATION_MS = 500;
const UINT CLOSE_AFTER_END_MS = 2000;
const UINT CLOSE_AFTER_HANG_UP_MS = 5000;
const UINT REDIAL_MS = 5000;

const int SOUND_DIALLING = 10;
const int SOUND_RINGING = 56;
const int SOUND_ASYNC = 1;

const LPARAM VOLUME_UP = 100;
const LPARAM VOLUME_DOWN = 101;

// Drives the blink of the ended text; shared by every voice call screen of the process.
int s_nPaintCount = 0;

}  // namespace

CVoiceCallDlg::CVoiceCallDlg(int nState, CString strName, BYTE byVolume, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CVoiceCallDlg"),
      m_nState(nState),
      m_strName(strName),
      m_byVolume(byVolume),
      m_byFrame(0),
      m_nDirection(0),
      m_hLargeFont(NULL),
      m_hSmallFont(NULL) {
  m_nReadyFlag = READY_FLAG_VOICE_CALL;
  m_bFrontOnRefresh = 1;
  m_nFirstButton = SLOT_BUTTON_FIRST;
  m_nButtonCount = BUTTON_COUNT;
}

void CVoiceCallDlg::CreateFonts() {
  m_hLargeFont = CreateScreenFont(36);
  m_hSmallFont = CreateScreenFont(24);
}

void CVoiceCallDlg::StartTimers() {
  m_byFrame = 0;
  m_nDirection = 0;
  if (m_nState == STATE_DIALLING) {
    PlaySoundFile(SOUND_DIALLING, SOUND_ASYNC);
    m_nDirection = 1;
    SetTimer(TIMER_REDIAL, REDIAL_MS, NULL);
  } else if (m_nState == STATE_ENDED) {
    SetTimer(TIMER_CLOSE, CLOSE_AFTER_END_MS, NULL);
  } else if (m_nState == STATE_INCOMING) {
    PlaySoundFile(SOUND_RINGING, SOUND_ASYNC);
  }
  SetTimer(TIMER_ANIMATION, ANIMATION_MS, NULL);
}

LRESULT CVoiceCallDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_MODEM_CMD && wParam == MDC_VOLUME) {
    m_byVolume = static_cast<BYTE>(lParam & 0xFF);
    InvalidateRect(NULL, FALSE);
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

void CVoiceCallDlg::OnRefresh(WPARAM wParam, LPARAM) {
  // 0 only raises the screen; 2 never comes back once the call has moved on.
  if (wParam != 0 && wParam != STATE_DIALLING) m_nState = static_cast<int>(wParam);
  if (m_nState == STATE_ENDED) {
    KillTimer(TIMER_CLOSE);
    SetTimer(TIMER_CLOSE, CLOSE_AFTER_END_MS, NULL);
  }
}

void CVoiceCallDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_ANIMATION) {
    if (m_nDirection == 1)
      m_byFrame = static_cast<BYTE>((m_byFrame + 1) % 3);
    else
      m_byFrame = static_cast<BYTE>(m_byFrame == 0 ? 2 : m_byFrame - 1);
    InvalidateRect(NULL, FALSE);
  } else if (nIDEvent == TIMER_CLOSE) {
    KillTimer(TIMER_CLOSE);
    DestroyWindow();
  } else if (nIDEvent == TIMER_REDIAL) {
    KillTimer(TIMER_REDIAL);
    if (m_nState == STATE_DIALLING) {
      SendToParent(this, UM_MODEM_CMD, MDC_DIAL, 0);
      if (m_hWnd == NULL) return;
      SetTimer(TIMER_REDIAL, REDIAL_MS, NULL);
      WriteLog("%s 통화연결중\r\n", "<I>");
    } else {
      WriteLog("%s 통화연결 성공\r\n", "<I>");
    }
  }
}

void CVoiceCallDlg::OnButtonTap(int nIndex) {
  switch (nIndex) {
    case BUTTON_CALL:
      if (m_nState == STATE_INCOMING)
        SendToParent(this, UM_MODEM_CMD, MDC_ANSWER, 0);
      else if (m_nState == STATE_DIALLING)
        SendToParent(this, UM_MODEM_CMD, MDC_DIAL, 0);
      break;
    case BUTTON_HANG_UP:
      // No re-dial after the driver hung up, even before VelkModem reports the end.
      KillTimer(TIMER_REDIAL);
      SendToParent(this, UM_MODEM_CMD, MDC_HANG_UP, 0);
      if (m_hWnd == NULL) return;
      KillTimer(TIMER_CLOSE);
      SetTimer(TIMER_CLOSE, CLOSE_AFTER_HANG_UP_MS, NULL);
      break;
    case BUTTON_VOLUME_UP:
      SendToParent(this, UM_MODEM_CMD, MDC_VOLUME, VOLUME_UP);
      break;
    case BUTTON_VOLUME_DOWN:
      SendToParent(this, UM_MODEM_CMD, MDC_VOLUME, VOLUME_DOWN);
      break;
    default:
      break;
  }
}

void CVoiceCallDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  DrawPicture(hdc, SLOT_FRAME_FIRST + (m_byFrame > 2 ? 2 : m_byFrame));
  // The call and hang-up keys have only a pressed look; the volume keys both.
  for (int i = 0; i < BUTTON_COUNT; ++i) DrawButton(hdc, i);

  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ hOld = SelectObject(hdc, m_hSmallFont);
  SetTextColor(hdc, RGB(255, 255, 0));
  DrawPicture(hdc, SLOT_VOLUME_PANEL);
  CString strVolume;
  strVolume.Format(_T("%d"), static_cast<int>(m_byVolume));
  RECT rcVolume = {32, 228, 107, 306};
  DrawTextW(hdc, strVolume, -1, &rcVolume, DT_CENTER | DT_VCENTER);

  SelectObject(hdc, m_hLargeFont);
  SetTextColor(hdc, RGB(255, 158, 5));
  RECT rcState = {0, 300, 800, 342};
  CString strState;
  switch (m_nState) {
    case STATE_INCOMING:
      strState = _T("전화가 왔습니다.");
      break;
    case STATE_DIALLING:
      strState = m_strName.IsEmpty() ? CString(_T("전화 연결중 입니다.")) : m_strName;
      break;
    case STATE_IN_CALL:
      strState = _T("통화중");
      break;
    case STATE_ENDED:
      if (s_nPaintCount % 2 == 0) strState = _T("통화종료");
      ++s_nPaintCount;
      break;
    default:
      break;
  }
  if (!strState.IsEmpty()) DrawTextW(hdc, strState, -1, &rcState, DT_CENTER);
  SelectObject(hdc, hOld);
}

void CVoiceCallDlg::OnScreenDestroy() {
  KillTimer(TIMER_ANIMATION);
  KillTimer(TIMER_CLOSE);
  KillTimer(TIMER_REDIAL);
}
