#include "CMsgDlg.h"

#include <cstring>

#include "CLogWriter.h"
#include "ParentWnd.h"
#include "TextDraw.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 138;
const int READY_FLAG = 8;
const UINT TIMER_COUNTDOWN = 401;
const int SHOW_COUNTDOWN_BELOW = 60;
const int ONE_DAY = 86400;

enum { SLOT_CALL_BACKGROUND = 217, SLOT_FULL_BACKGROUND = 218, SLOT_TOAST_BACKGROUND = 219, SLOT_FIRST_BUTTON = 220 };
enum { BTN_CALL_OK = 0, BTN_CLOSE = 1, BTN_OK = 2, BTN_YES = 3, BTN_NO = 4, BTN_BOARDING_FAIL = 5, BUTTON_COUNT = 6 };

const int FONT_HEIGHTS[] = {16, 18, 21, 24, 28, 33, 40, 45, 52};
// The shrink-to-fit ladder of the full-screen texts, largest first.
const int LADDER_HEIGHTS[] = {52, 45, 40, 33, 28, 24, 21, 18, 16};
const int LADDER_GAP = 2;  // line height = font height + 2

const COLORREF CR_WHITE = RGB(255, 255, 255);
const COLORREF CR_GREY = RGB(160, 160, 160);
const COLORREF CR_AMBER = RGB(255, 138, 0);
const COLORREF CR_ORANGE = RGB(255, 150, 0);

const RECT RC_CALL_TEXT = {233, 67, 617, 187};
const RECT RC_CALL_COUNTDOWN = {602, 282, 642, 312};
const RECT RC_TIME_TEXT = {100, 80, 769, 137};
const RECT RC_FULL_TEXT = {56, 149, 56 + 678, 149 + 191};
const RECT RC_SMS_COUNTDOWN = {680, 345, 720, 375};
const RECT RC_TOAST_LINE = {65, 0, 332, 89};
const RECT RC_TOAST_WRAPPED = {65, 20, 332, 89};
const int TOAST_LINE_WIDTH = 267;
const RECT RC_QUESTION_NOTE = {233, 187, 617, 217};

const char16_t PREFIX_NO_COUNTDOWN[] = u"@NC@";
const char16_t PREFIX_CALL_CANCEL[] = u"#CALL_CANCEL#";
const int PREFIX_NO_COUNTDOWN_LEN = 4;
const int PREFIX_CALL_CANCEL_LEN = 13;

// Types 5, 6 and the ones no part of the terminal creates take the nearest layout: 5 and 6 the
// question's (without an answer), the rest the call message's.
enum LAYOUT { LAYOUT_CALL, LAYOUT_FULL, LAYOUT_TOAST, LAYOUT_QUESTION };
LAYOUT LayoutOf(int nType) {
  switch (nType) {
    case 1:
    case 8:
      return LAYOUT_FULL;
    case 2:
      return LAYOUT_TOAST;
    case 3:
    case 4:
    case 5:
    case 6:
      return LAYOUT_QUESTION;
    default:
      return LAYOUT_CALL;
  }
}

void CopyCallId(char* pszOut, const char* pszIn) {
  memset(pszOut, 0, CMsgDlg::CALL_ID_SIZE);
  if (pszIn != NULL) strncpy(pszOut, pszIn, CMsgDlg::CALL_ID_SIZE - 1);
}

void DrawTextIn(HDC hdc, LPCWSTR psz, const RECT& rcIn, UINT nFormat) {
  RECT rc = rcIn;
  DrawTextW(hdc, psz, -1, &rc, nFormat);
}

}  // namespace

CMsgDlg::CMsgDlg(CString strText, CString strTime, int nType, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CMsgDlg"),
      m_nType(nType),
      m_nPendingType(nType),
      m_nCountdown(0),
      m_strText(strText),
      m_strPendingText(strText),
      m_strTimeArg(strTime),
      m_nFittedSize(0) {
  m_nReadyFlag = READY_FLAG;
  m_bFrontOnRefresh = 1;
  m_bCaptures = 1;
  m_nFirstButton = SLOT_FIRST_BUTTON;
  m_nButtonCount = BUTTON_COUNT;
  m_crText = CR_WHITE;
  memset(m_szCallId, 0, sizeof(m_szCallId));
  memset(m_szPendingCallId, 0, sizeof(m_szPendingCallId));
  for (int i = 0; i < FONT_COUNT; ++i) m_hFont[i] = NULL;
  SetTimeText(strTime);
}

void CMsgDlg::SetMsg(CString strText, CString strTime, int nType) {
  (void)strTime;
  m_strPendingText = strText;
  m_nPendingType = nType;
  m_strTimeArg.Empty();
}

void CMsgDlg::SetTimeText(CString strTime) {
  if (strTime.IsEmpty()) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_strTimeText.Format(_T("%04d/%02d/%02d %02d:%02d:%02d"), st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                         st.wSecond);
  } else if (strTime.GetLength() == 14) {
    m_strTimeText = strTime.Left(4) + _T("/") + strTime.Mid(4, 2) + _T("/") + strTime.Mid(6, 2) + _T(" ") +
                    strTime.Mid(8, 2) + _T(":") + strTime.Mid(10, 2) + _T(":") + strTime.Mid(12, 2);
  } else {
    m_strTimeText = strTime;
  }
  m_nFittedSize = 0;
}

void CMsgDlg::SetCancelCallId(const char* pszCallId) {
  CopyCallId(m_szPendingCallId, pszCallId);
  if (m_hWnd == NULL) CopyCallId(m_szCallId, pszCallId);
}

int CMsgDlg::IsCallCancel() const {
  return LayoutOf(m_nType) == LAYOUT_FULL && m_strText.Left(PREFIX_CALL_CANCEL_LEN).Compare(PREFIX_CALL_CANCEL) == 0;
}

CString CMsgDlg::GetShownText() const {
  if (LayoutOf(m_nType) != LAYOUT_FULL) return m_strText;
  if (IsCallCancel()) {
    int nBlank = m_strText.Find(u' ');
    return nBlank >= 0 ? m_strText.Mid(nBlank + 1) : m_strText.Mid(PREFIX_CALL_CANCEL_LEN);
  }
  if (m_strText.Left(PREFIX_NO_COUNTDOWN_LEN).Compare(PREFIX_NO_COUNTDOWN) == 0)
    return m_strText.Mid(PREFIX_NO_COUNTDOWN_LEN);
  return m_strText;
}

void CMsgDlg::CreateFonts() {
  for (int i = 0; i < FONT_COUNT; ++i) m_hFont[i] = CreateScreenFont(FONT_HEIGHTS[i]);
}

HFONT CMsgDlg::FontOf(int nHeight) const {
  for (int i = 0; i < FONT_COUNT; ++i)
    if (FONT_HEIGHTS[i] == nHeight) return m_hFont[i];
  return m_hFont[0];
}

void CMsgDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  switch (LayoutOf(m_nType)) {
    case LAYOUT_FULL:
      *pnX = 0, *pnY = 0, *pnWidth = 800, *pnHeight = 480;
      break;
    case LAYOUT_TOAST:
      *pnX = 460, *pnY = 391, *pnWidth = 340, *pnHeight = 89;
      break;
    default:
      *pnX = 61, *pnY = 62, *pnWidth = 678, *pnHeight = 356;
      break;
  }
}

int CMsgDlg::FirstCountdown() const {
  switch (m_nType) {
    case 1: {
      int bLong = m_strText.Left(PREFIX_NO_COUNTDOWN_LEN).Compare(PREFIX_NO_COUNTDOWN) == 0 ||
                  m_strText.Left(PREFIX_CALL_CANCEL_LEN).Compare(PREFIX_CALL_CANCEL) == 0;
      return bLong ? ONE_DAY : 10;
    }
    case 2:
      return 60;
    case 3:
    case 8:
      return ONE_DAY;
    case 4:
    case 5:
    case 6:
      return 10;
    default:
      return 5;
  }
}

void CMsgDlg::StartTimers() {
  m_nCountdown = FirstCountdown();
  SetTimer(TIMER_COUNTDOWN, 1000, NULL);
}

void CMsgDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_COUNTDOWN) {
    CChildDlg::OnTimer(nIDEvent);
    return;
  }
  int nBefore = m_nCountdown--;
  if (nBefore <= 1) {
    DestroyWindow();
    return;
  }
  InvalidateRect(NULL, FALSE);
}

void CMsgDlg::OnRefresh(WPARAM, LPARAM) {
  m_nType = m_nPendingType;
  m_strText = m_strPendingText;
  memcpy(m_szCallId, m_szPendingCallId, sizeof(m_szCallId));
  SetTimeText(m_strTimeArg);
  if (m_nType == 0) m_nCountdown = 5;
  if (m_nType == 2) m_nCountdown = 60;
}

int CMsgDlg::IsLive(int nIndex) const {
  switch (LayoutOf(m_nType)) {
    case LAYOUT_CALL:
      return nIndex == BTN_CALL_OK;
    case LAYOUT_FULL:
      if (nIndex == BTN_CLOSE) return 1;
      if (nIndex == BTN_OK) return !IsCallCancel();
      if (nIndex == BTN_BOARDING_FAIL) return IsCallCancel();
      return 0;
    case LAYOUT_QUESTION:
      return nIndex == BTN_YES || nIndex == BTN_NO;
    default:
      return 0;
  }
}

int CMsgDlg::HitButton(CPoint pt) {
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    if (!IsLive(i)) continue;
    HBtnDC* pButton = GetButtonSlot(i);
    if (pButton == NULL) continue;
    RECT rc = pButton->GetRect();
    if (PtInRect(&rc, pt)) return i;
  }
  return -1;
}

void CMsgDlg::OnMouseMove(UINT, CPoint point) {
  // Sliding off unpresses, but the box keeps the pointer until the finger is lifted.
  if (m_nPressed < 0) return;
  HBtnDC* pButton = GetButtonSlot(m_nPressed);
  RECT rc = pButton != NULL ? pButton->GetRect() : RECT{0, 0, 0, 0};
  if (PtInRect(&rc, point)) return;
  m_nPressed = -1;
  InvalidateRect(NULL, FALSE);
}

void CMsgDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (LayoutOf(m_nType) == LAYOUT_TOAST) {
    DestroyWindow();
    return;
  }
  CChildDlg::OnLButtonUp(nFlags, point);
}

void CMsgDlg::ReportCancel() {
  SendToParent(m_pParentWnd, UM_COMMAND, UMC_CALL_CANCEL_FAIL, reinterpret_cast<LPARAM>(m_szCallId));
}

void CMsgDlg::OnButtonTap(int nIndex) {
  switch (nIndex) {
    case BTN_CLOSE:
      if (IsCallCancel()) ReportCancel();
      break;
    case BTN_YES:
      if (m_nType == 3) SendToParent(m_pParentWnd, UM_MSG_ANSWER, 0, 0);
      if (m_nType == 4) SendToParent(m_pParentWnd, UM_COMMAND, UMC_EXTERNAL_CALL, 3);
      break;
    case BTN_BOARDING_FAIL:
      ReportCancel();
      break;
    default:
      break;
  }
  DestroyWindow();
}

void CMsgDlg::OnScreenDestroy() {
  KillTimer(TIMER_COUNTDOWN);
  if (m_nType == 1) SendToParent(m_pParentWnd, UM_SHOW_NEW_SMS, 1, 0);
}

void CMsgDlg::DrawCountdown(HDC hdc, HFONT hFont, const RECT& rc) {
  if (m_nCountdown >= SHOW_COUNTDOWN_BELOW) return;
  CString str;
  str.Format(_T("%d'"), m_nCountdown);
  SelectObject(hdc, hFont);
  SetTextColor(hdc, CR_GREY);
  DrawTextIn(hdc, str, rc, 0);
}

void CMsgDlg::DrawFullText(HDC hdc) {
  CString strShown = GetShownText();
  const int x = RC_FULL_TEXT.left, y = RC_FULL_TEXT.top;
  const int w = RC_FULL_TEXT.right - x, h = RC_FULL_TEXT.bottom - y;
  SetTextColor(hdc, CR_WHITE);
  if (m_nFittedSize == 0) {
    FONT_RUNG rungs[FONT_COUNT];
    const int nRungs = sizeof(LADDER_HEIGHTS) / sizeof(LADDER_HEIGHTS[0]);
    for (int i = 0; i < nRungs; ++i) rungs[i] = FONT_RUNG{FontOf(LADDER_HEIGHTS[i]), LADDER_HEIGHTS[i] + LADDER_GAP};
    int nRung = SelectFittingFont(hdc, strShown, x, y, w, h, 0, rungs, nRungs);
    m_nFittedSize = LADDER_HEIGHTS[nRung];
  }
  SelectObject(hdc, FontOf(m_nFittedSize));
  DrawWrappedText(hdc, strShown, x, y, w, h, m_nFittedSize + LADDER_GAP, 0, NULL);
}

void CMsgDlg::DrawToast(HDC hdc) {
  SelectObject(hdc, FontOf(21));
  SetTextColor(hdc, CR_WHITE);
  int bOneLine = CountFittingChars(hdc, m_strText, TOAST_LINE_WIDTH, NULL) == m_strText.GetLength();
  DrawTextIn(hdc, m_strText, bOneLine ? RC_TOAST_LINE : RC_TOAST_WRAPPED, bOneLine ? DT_VCENTER : DT_WORDBREAK);
}

void CMsgDlg::DrawScreen(HDC hdc) {
  HGDIOBJ hOldFont = SelectObject(hdc, FontOf(33));
  switch (LayoutOf(m_nType)) {
    case LAYOUT_CALL:
      DrawPicture(hdc, SLOT_CALL_BACKGROUND);
      DrawButton(hdc, BTN_CALL_OK);
      SetTextColor(hdc, CR_WHITE);
      DrawTextIn(hdc, m_strText, RC_CALL_TEXT, DT_WORDBREAK);
      DrawCountdown(hdc, FontOf(33), RC_CALL_COUNTDOWN);
      break;
    case LAYOUT_FULL:
      DrawPicture(hdc, SLOT_FULL_BACKGROUND);
      for (int i = BTN_CLOSE; i <= BTN_BOARDING_FAIL; ++i)
        if (i == m_nPressed || (i == BTN_BOARDING_FAIL && IsCallCancel())) DrawButton(hdc, i);
      SetTextColor(hdc, CR_AMBER);
      DrawTextIn(hdc, m_strTimeText, RC_TIME_TEXT, DT_VCENTER);
      DrawFullText(hdc);
      if (m_nType == 1) DrawCountdown(hdc, FontOf(33), RC_SMS_COUNTDOWN);
      break;
    case LAYOUT_TOAST:
      DrawPicture(hdc, SLOT_TOAST_BACKGROUND);
      DrawToast(hdc);
      break;
    case LAYOUT_QUESTION:
      DrawPicture(hdc, SLOT_CALL_BACKGROUND);
      DrawButton(hdc, BTN_YES);
      DrawButton(hdc, BTN_NO);
      SetTextColor(hdc, CR_WHITE);
      DrawTextIn(hdc, m_nType == 4 ? CString(u"외부콜 기능을\r\n사용하시겠습니까?") : m_strText, RC_CALL_TEXT,
                 DT_WORDBREAK);
      if (m_nType == 4) {
        SelectObject(hdc, FontOf(28));
        SetTextColor(hdc, CR_ORANGE);
        DrawTextIn(hdc, u"*미선택시 자동취소", RC_QUESTION_NOTE, 0);
      }
      DrawCountdown(hdc, FontOf(28), RC_CALL_COUNTDOWN);
      break;
  }
  SelectObject(hdc, hOldFont);
}
