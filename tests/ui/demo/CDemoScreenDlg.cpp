/*
 * Paints cached pictures, two buttons and three texts, and counts taps. CreateFonts has to run
 * before DrawScreen, which selects the fonts it made. OnButtonTap changes m_nCount and requests no
 * repaint itself; the shown fields follow only when DrawScreen ends.
 */
#include "CDemoScreenDlg.h"

#include <cstdio>

#include "CLogWriter.h"
#include "TextDraw.h"

namespace {

// The call-service group of the image cache and its slots.
const int READY_CALL_SERVICE = 4;
const int SLOT_BACKGROUND = 74;  // callservice_main1.jpg
const int SLOT_CONNECT = 76;     // CONNECT.JPG
const int SLOT_WAITZONE = 87;    // WAITZONE.JPG
const int SLOT_ACCEPT = 107;     // accept_but_%s.jpg, then no_but_%s.jpg

const RECT RC_TITLE = {300, 72, 780, 112};
const RECT RC_COUNT = {300, 150, 780, 210};
const RECT RC_HINT = {300, 280, 780, 360};
const int HINT_LINE_HEIGHT = 30;

const COLORREF CR_TEXT = RGB(255, 255, 255);
const COLORREF CR_COUNTED = RGB(255, 210, 80);

}  // namespace

CDemoScreenDlg::CDemoScreenDlg(UINT nIDTemplate)
    : CChildDlg(nIDTemplate, NULL, "CDemoScreenDlg"),
      m_hTitleFont(NULL),
      m_hCountFont(NULL),
      m_hHintFont(NULL),
      m_nCount(0),
      m_nShownCount(-1),
      m_nShownPressed(-1) {
  m_nReadyFlag = READY_CALL_SERVICE;
  m_nFirstButton = SLOT_ACCEPT;
  m_nButtonCount = 2;
  m_crText = CR_TEXT;
}

void CDemoScreenDlg::CreateFonts() {
  m_hTitleFont = CreateScreenFont(30);
  m_hCountFont = CreateScreenFont(44);
  m_hHintFont = CreateScreenFont(24);
}

void CDemoScreenDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  DrawPicture(hdc, SLOT_CONNECT);
  DrawPicture(hdc, SLOT_WAITZONE);
  DrawButton(hdc, BUTTON_ACCEPT);
  DrawButton(hdc, BUTTON_REFUSE);

  HGDIOBJ hOld = SelectObject(hdc, m_hTitleFont);
  // DrawTextW takes a writable rectangle, so the constant is copied.
  RECT rc = RC_TITLE;
  DrawTextW(hdc, u"빈차 대기 중입니다", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  CString strCount;
  strCount.Format(u"눌림 %d회", m_nCount);
  SelectObject(hdc, m_hCountFont);
  SetTextColor(hdc, m_nCount > 0 ? CR_COUNTED : CR_TEXT);
  rc = RC_COUNT;
  DrawTextW(hdc, strCount.GetString(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Set back so that the hint is not drawn in the counted colour.
  SetTextColor(hdc, CR_TEXT);

  SelectObject(hdc, m_hHintFont);
  DrawWrappedText(hdc, u"수락을 누르면 한 번 셉니다.\n거절은 셈을 0으로 되돌립니다.", RC_HINT.left, RC_HINT.top,
                  RC_HINT.right - RC_HINT.left, RC_HINT.bottom - RC_HINT.top, HINT_LINE_HEIGHT, DT_CENTER, NULL);
  // The old font returns to the device context, since a font must not be deleted while it is
  // selected.
  SelectObject(hdc, hOld);

  m_nShownCount = m_nCount;
  m_nShownPressed = GetPressedIndex();
}

void CDemoScreenDlg::OnButtonTap(int nIndex) {
  // Any index other than accept resets: from 2, accept gives 3 and refuse gives 0.
  m_nCount = nIndex == BUTTON_ACCEPT ? m_nCount + 1 : 0;
  WriteLog("%s %s[%d] %s count=%d\r\n", "<I>", "CDemoScreenDlg::OnButtonTap", __LINE__,
           nIndex == BUTTON_ACCEPT ? "accept" : "refuse", m_nCount);
  std::printf("tap %s count=%d\n", nIndex == BUTTON_ACCEPT ? "accept" : "refuse", m_nCount);
  // Output to a pipe is buffered in blocks, so without the flush a reader waiting for this line
  // would not get it in time.
  std::fflush(stdout);
}
