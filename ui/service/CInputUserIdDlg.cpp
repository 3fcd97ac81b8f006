#include "CInputUserIdDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLogWriter.h"
#include "ParentWindow.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const int READY_KEYPADS = 5;
const int FIRST_KEY_SLOT = 124;  // the driver-ID keypad's run of 18 keys
const int KEY_COUNT = 18;
const int SLOT_BACKGROUND = 122;

enum {
  KEY_DELETE = 10,
  KEY_OK = 11,
  KEY_BUSINESS = 12,
  KEY_CLOSE = 13,
  KEY_FIRST_REFUSED = 14,  // the check box and the amount keypad's two mode keys
};

const UINT TIMER_AUTO_SUBMIT = 1101;
const UINT AUTO_SUBMIT_MS = 5000;
const int SOUND_OPEN = 64;
const int SOUND_REFUSED = 65;
const int MAX_DIGITS = 5;
const int MIN_DIGITS = 4;
const int NUMBER_LIMIT = 65536;

const char AUTO_LOGIN_FILE[] = "\\ResidentFlash\\Velkaris\\AutoLogin.dat";

}  // namespace

CInputUserIdDlg::CInputUserIdDlg(int nCloseAllowed, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CInputUserIdDlg"),
      m_nAutoLogin(0),
      m_nCloseAllowed(nCloseAllowed),
      m_nPending(0),
      m_hFont(NULL) {
  m_nReadyFlag = READY_KEYPADS;
  m_bFrontOnRefresh = 0;  // only when UM_REFRESH asks with lParam 1
  m_nFirstButton = FIRST_KEY_SLOT;
  m_nButtonCount = KEY_COUNT;
  m_crText = RGB(255, 165, 0);
}

BOOL CInputUserIdDlg::OnInitDialog() {
  // The main dialog and the track-report thread find the keypad by this title.
  SetWindowTextW(u"InputUserID");
  m_strText.Empty();
  m_nPending = 0;
  m_nAutoLogin = 0;
  return CChildDlg::OnInitDialog();
}

void CInputUserIdDlg::CreateFonts() { m_hFont = CreateScreenFont(56); }

void CInputUserIdDlg::StartTimers() {
  PlaySoundFile(SOUND_OPEN, 1);
  ReadAutoLogin();
  if (m_nAutoLogin == 1 && !m_nCloseAllowed) SetTimer(TIMER_AUTO_SUBMIT, AUTO_SUBMIT_MS, NULL);
}

void CInputUserIdDlg::ReadAutoLogin() {
  FILE* fp = platform::DeviceFopen(AUTO_LOGIN_FILE, "r");
  if (fp == NULL) return;
  char szNumber[MAX_DIGITS + 1];
  memset(szNumber, 0, sizeof(szNumber));
  size_t nRead = fread(szNumber, 1, MAX_DIGITS, fp);
  fclose(fp);
  if (nRead >= static_cast<size_t>(MIN_DIGITS) && atoi(szNumber) > 0) {
    m_nAutoLogin = 1;
    // Only the leading digits become the text: a line end or stray byte would be drawn and sent.
    int nDigits = 0;
    while (nDigits < static_cast<int>(nRead) && szNumber[nDigits] >= '0' && szNumber[nDigits] <= '9') ++nDigits;
    m_strText = CString(szNumber, nDigits);
  } else {
    WriteLog("%s %s[%d] AutoLogin.dat ignored (%d bytes)\r\n", "<W>", "CInputUserIdDlg::ReadAutoLogin", __LINE__,
             static_cast<int>(nRead));
  }
}

void CInputUserIdDlg::WriteAutoLogin() {
  if (m_strText.IsEmpty()) return;
  FILE* fp = platform::DeviceFopen(AUTO_LOGIN_FILE, "w");
  if (fp == NULL) return;
  fprintf(fp, "%05d", _wtoi(m_strText));
  fclose(fp);
}

LRESULT CInputUserIdDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_RESULT) {
    OnResult(wParam);
    return 0;
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

void CInputUserIdDlg::OnRefresh(WPARAM wParam, LPARAM lParam) {
  m_nCloseAllowed = static_cast<int>(wParam);
  m_bFrontOnRefresh = lParam == 1;
}

void CInputUserIdDlg::OnResult(WPARAM wParam) {
  if (wParam != 1 && wParam != 3) return;
  PlaySoundFile(SOUND_REFUSED, 1);
  m_strText.Empty();
  m_nPending = 0;
  InvalidateRect(NULL, FALSE);
}

int CInputUserIdDlg::HitButton(CPoint pt) {
  int nIndex = CChildDlg::HitButton(pt);
  if (nIndex >= KEY_FIRST_REFUSED || (nIndex == KEY_CLOSE && !m_nCloseAllowed)) return -1;
  return nIndex;
}

void CInputUserIdDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  KillTimer(TIMER_AUTO_SUBMIT);  // any touch cancels the automatic submission
  CChildDlg::OnLButtonDown(nFlags, point);
}

int CInputUserIdDlg::SubmittableNumber() const {
  if (m_nPending || m_strText.GetLength() < MIN_DIGITS) return -1;
  int nNumber = _wtoi(m_strText);
  return nNumber < NUMBER_LIMIT ? nNumber : -1;
}

void CInputUserIdDlg::Submit(int nNumber) {
  m_nPending = 1;
  WriteLog("%s %s[%d] %d\r\n", "<I>", "CInputUserIdDlg::Submit", __LINE__, nNumber);
  SendToParent(this, UM_DRIVER_LOGIN, static_cast<WPARAM>(nNumber), 0);
}

void CInputUserIdDlg::OnButtonTap(int nIndex) {
  if (nIndex >= 0 && nIndex <= 9) {
    if (m_strText.GetLength() < MAX_DIGITS && !m_nPending) {
      CString strText;
      strText.Format(u"%s%d", m_strText.GetString(), nIndex);
      m_strText = strText;
    }
  } else if (nIndex == KEY_DELETE) {
    if (!m_strText.IsEmpty() && !m_nPending) m_strText = m_strText.Left(m_strText.GetLength() - 1);
  } else if (nIndex == KEY_OK) {
    int nNumber = SubmittableNumber();
    if (nNumber >= 0) {
      if (m_nAutoLogin == 1) WriteAutoLogin();
      Submit(nNumber);
    }
  } else if (nIndex == KEY_BUSINESS) {
    SendToParent(this, UM_MENU_BUSINESS, 0, 0);
  } else if (nIndex == KEY_CLOSE) {
    // While a number is pending the keypad stays; the verdict decides.
    if (!m_nPending) DestroyWindow();
  }
}

void CInputUserIdDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_AUTO_SUBMIT) return;
  KillTimer(TIMER_AUTO_SUBMIT);
  int nNumber = SubmittableNumber();
  if (nNumber >= 0) Submit(nNumber);
  if (m_hWnd != NULL) InvalidateRect(NULL, FALSE);
}

void CInputUserIdDlg::OnScreenDestroy() { KillTimer(TIMER_AUTO_SUBMIT); }

void CInputUserIdDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  // Resting keys are part of the background; only a pressed one is drawn over it.
  if (m_nPressed >= 0 && m_nPressed <= KEY_OK) DrawButton(hdc, m_nPressed);
  DrawButton(hdc, KEY_BUSINESS);
  if (m_nCloseAllowed) DrawButton(hdc, KEY_CLOSE);
  CString strLine;
  if (m_nPending)
    strLine.Format(u"%s 확인중.", m_strText.GetString());
  else
    strLine.Format(u"%s_", m_strText.GetString());
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  RECT rc = {226, 74, 716, 154};
  DrawTextW(hdc, strLine, -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
