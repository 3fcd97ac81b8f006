#include "CUpgradeDlg.h"

#include "PlaySoundFile.h"

namespace {

const int READY_FLAG_UPDATE = 7;
const int SLOT_BACKGROUND = 205;
const int SLOT_PICTURE = 206;
const int SLOT_GAUGE_FIRST = 207;
const int GAUGE_STEPS = 3;

const UINT TIMER_GAUGE = 201;
const UINT TIMER_REMINDER = 203;
const UINT GAUGE_MS = 500;
const UINT FIRST_REMINDER_MS = 2000;
const UINT REMINDER_MS = 8000;

const int SOUND_UPDATE_START = 27;
const int SOUND_REMINDER = 11;
const int SOUND_ASYNC = 1;

}  // namespace

CUpgradeDlg::CUpgradeDlg(CWnd* pParent) : CChildDlg(IDD, pParent, "CUpgradeDlg"), m_nFrame(0) {
  m_nReadyFlag = READY_FLAG_UPDATE;
  m_bFrontOnRefresh = 1;
}

void CUpgradeDlg::StartTimers() {
  SetTimer(TIMER_GAUGE, GAUGE_MS, NULL);
  SetTimer(TIMER_REMINDER, FIRST_REMINDER_MS, NULL);
  PlaySoundFile(SOUND_UPDATE_START, SOUND_ASYNC);
}

void CUpgradeDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  DrawPicture(hdc, SLOT_PICTURE);
  m_nFrame = static_cast<BYTE>(m_nFrame % GAUGE_STEPS);
  DrawPicture(hdc, SLOT_GAUGE_FIRST + m_nFrame);
}

void CUpgradeDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_GAUGE) {
    ++m_nFrame;
    InvalidateRect(NULL, FALSE);
  } else if (nIDEvent == TIMER_REMINDER) {
    KillTimer(TIMER_REMINDER);
    PlaySoundFile(SOUND_REMINDER, SOUND_ASYNC);
    SetTimer(TIMER_REMINDER, REMINDER_MS, NULL);
  }
  CChildDlg::OnTimer(nIDEvent);
}

void CUpgradeDlg::OnScreenDestroy() { KillTimer(TIMER_GAUGE); }
