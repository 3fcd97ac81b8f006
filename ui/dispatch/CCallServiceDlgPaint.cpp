// What the call service screen draws in each mode: the offer and the dispatched call in the T map
// layout ([T], [H]) or the ordinary one, and the status screens beside the work summary.
#include "CCallServiceDlg.h"

#include "TextDraw.h"

namespace {

const COLORREF CR_WHITE = RGB(255, 255, 255);
const COLORREF CR_ORANGE = RGB(255, 156, 0);
const COLORREF CR_YELLOW = RGB(255, 255, 0);
const COLORREF CR_PALE_GREEN = RGB(250, 255, 159);
const COLORREF CR_AMBER = RGB(255, 138, 0);

const UINT FMT_LEFT = DT_VCENTER;  // top-aligned: DT_VCENTER needs DT_SINGLELINE
const UINT FMT_CENTER = DT_CENTER | DT_VCENTER;
const UINT FMT_RIGHT = DT_RIGHT | DT_VCENTER;

enum {
  SLOT_MAIN_STATUS = 74,
  SLOT_MAIN_CALL = 75,
  SLOT_CONNECT = 76,
  SLOT_CONNECTING_1 = 77,
  SLOT_CONNECTING_2 = 78,
  SLOT_CONNECT_DIS = 80,
  SLOT_DRIVER = 81,
  SLOT_PASSENGER = 82,
  SLOT_RESERVATION = 83,
  SLOT_TOP_LIGHT_ON = 85,
  SLOT_TOP_LIGHT_OFF = 86,
  SLOT_WAITZONE = 87,
  SLOT_WAITZONE_DIS = 88,
  SLOT_TOUR_RESERVE_REQ_TITLE = 89,
  SLOT_OFFER_SUBJECT = 90,
  SLOT_OFFER_NO_NUMBER = 91,
  SLOT_TOUR_RESERVE_TITLE = 92,
  SLOT_DETAIL_SUBJECT = 93,
  SLOT_DETAIL_NUMBER = 94,
  SLOT_TOUR_TITLE = 95,
  SLOT_TOUR_CLOCK = 96,
  SLOT_TMAP_BACKGROUND = 98,
  SLOT_TMAP_NUMBER = 99,
  SLOT_TMAP_OFFER_SUBJECT = 100,
  SLOT_TMAP_DETAIL_SUBJECT = 101,
  SLOT_APP_CALL = 102,
  SLOT_PREPAID = 103,
};

struct RUNG {
  int nFont;
  int nLineHeight;
};
const RUNG LADDER_A[] = {{80, 82}, {70, 72}, {60, 62}, {48, 50}, {36, 38}, {32, 34}, {26, 28}};
const RUNG LADDER_M[] = {{36, 37}, {32, 34}, {26, 28}, {22, 24}};
// The first three only for names shorter than 8, 10 and 12 characters.
const RUNG LADDER_S[] = {{120, 125}, {110, 115}, {100, 105}, {90, 95}, {80, 85}, {70, 75},
                         {60, 65},   {48, 65},   {36, 42},   {32, 42}, {26, 32}};
const int LADDER_S_LIMITS[] = {8, 10, 12};
const RUNG LADDER_D[] = {{70, 75}, {60, 65}, {48, 65}, {36, 42}, {32, 42}, {26, 28}};

struct BOX {
  int x, y, w, h;
};
const BOX BOX_TMAP_START = {87, 110, 653, 90};
const BOX BOX_TMAP_MEMO = {87, 370, 653, 40};
const BOX BOX_TMAP_DEST = {87, 211, 653, 90};
const BOX BOX_START = {97, 81, 681, 134};
const BOX BOX_DEST = {97, 232, 681, 89};

const RECT RC_TMAP_HEADER = {87, 61, 771, 100};
const RECT RC_TMAP_FEE = {87, 313, 351, 358};
const RECT RC_TMAP_PHONE = {420, 313, 687, 358};
const RECT RC_RESERVE_TIME = {535, 11, 790, 48};
const RECT RC_TAG_LABEL = {500, 11, 788, 48};
const RECT RC_PHONE = {98, 336, 773, 376};

const RECT RC_ELAPSED = {540, 200, 761, 248};
const RECT RC_TOTAL = {605, 266, 714, 314};
const RECT RC_SUCCESS = {605, 333, 714, 381};
const RECT RC_FAILURE = {605, 399, 714, 447};
const RECT RC_LOGIN_TIME = {535, 134, 766, 182};

// The status screens: pictures in order, the one button drawn (-1 none), the texts.
struct STATUS_LAYOUT {
  int nPictures[4];
  int nButton;
  LPCWSTR pszFirst;
  RECT rcFirst;
  LPCWSTR pszSecond;  // NULL: none; u"" the waiting text
  RECT rcSecond;
  UINT nSecondFormat;
};
const RECT RC_FIRST_WIDE = {21, 373, 381, 418};
const RECT RC_SECOND_WIDE = {21, 418, 381, 463};
const RECT RC_FIRST_NARROW = {21, 373, 289, 418};
const RECT RC_SECOND_NARROW = {21, 418, 289, 463};
const RECT RC_NONE = {0, 0, 0, 0};
const STATUS_LAYOUT STATUS_ON_BOARD = {{SLOT_CONNECT_DIS, SLOT_TOP_LIGHT_OFF, SLOT_DRIVER, SLOT_PASSENGER},
                                       -1, u"고객이 탑승하여", RC_FIRST_WIDE, u"이동중입니다.", RC_SECOND_WIDE,
                                       FMT_CENTER};
const STATUS_LAYOUT STATUS_REST = {{SLOT_CONNECT_DIS, SLOT_TOP_LIGHT_OFF, -1, -1}, -1, u"식사/휴식 중입니다.",
                                   RC_FIRST_WIDE, NULL, RC_NONE, FMT_CENTER};
const STATUS_LAYOUT STATUS_WAIT_AREA = {{SLOT_CONNECT, SLOT_TOP_LIGHT_ON, SLOT_DRIVER, SLOT_WAITZONE},
                                        -1, u"대기지역입니다.", {21, 373, 391, 418}, u"", {21, 418, 391, 463},
                                        FMT_CENTER};
const STATUS_LAYOUT STATUS_WAIT_AREA_UNREGISTERED = {{SLOT_CONNECT, SLOT_TOP_LIGHT_ON, SLOT_DRIVER, SLOT_WAITZONE_DIS},
                                                     1, u"대기지역입니다.", RC_FIRST_NARROW, u"",
                                                     RC_SECOND_NARROW, FMT_CENTER};
const STATUS_LAYOUT STATUS_VACANT = {{SLOT_CONNECT, SLOT_TOP_LIGHT_ON, SLOT_DRIVER, -1}, -1, u"콜 대기중입니다.",
                                     RC_FIRST_WIDE, NULL, RC_NONE, FMT_CENTER};
const STATUS_LAYOUT STATUS_TO_CUSTOMER = {{SLOT_CONNECT_DIS, SLOT_TOP_LIGHT_OFF, SLOT_DRIVER, SLOT_RESERVATION},
                                          2, u"콜 고객의 출발지로", {21, 373, 269, 418}, u"이동 중입니다.",
                                          {36, 418, 381, 463}, FMT_LEFT};
const STATUS_LAYOUT STATUS_ON_BOARD_TAKE_ON = {{SLOT_CONNECT_DIS, SLOT_TOP_LIGHT_OFF, SLOT_DRIVER, SLOT_PASSENGER},
                                               10, u"고객이 탑승하여", RC_FIRST_NARROW, u"이동중입니다.",
                                               RC_SECOND_NARROW, FMT_CENTER};
const STATUS_LAYOUT STATUS_RIDE_DISPATCH = {{SLOT_CONNECT, SLOT_TOP_LIGHT_OFF, SLOT_DRIVER, SLOT_PASSENGER},
                                            -1, u"[승차중 배차] 고객 탑승 중", RC_FIRST_WIDE, u"배차를 받습니다.",
                                            RC_SECOND_WIDE, FMT_CENTER};
const STATUS_LAYOUT STATUS_RIDE_DISPATCHED = {{SLOT_CONNECT_DIS, SLOT_TOP_LIGHT_OFF, SLOT_DRIVER, SLOT_PASSENGER},
                                              2, u"고객이 탑승하여", RC_FIRST_NARROW, u"이동중입니다.",
                                              RC_SECOND_NARROW, FMT_CENTER};

}  // namespace

HFONT CCallServiceDlg::Font(int nHeight) const {
  static const int HEIGHTS[FONT_COUNT] = {22, 26, 32, 34, 36, 40, 48, 60, 70, 80, 90, 100, 110, 120};
  for (int i = 0; i < FONT_COUNT; ++i)
    if (HEIGHTS[i] == nHeight) return m_hFont[i];
  return m_hFont[0];
}

CString CCallServiceDlg::ShownStartName(int bTmap) const {
  if (bTmap) return m_strStart.Mid(3);
  static const LPCWSTR HIDDEN_TAGS[] = {u"[V]", u"[중]", u"[A]", u"[후]", u"[강]"};
  for (LPCWSTR pszTag : HIDDEN_TAGS)
    if (Tag().Compare(pszTag) == 0) return m_strStart.Mid(3);
  return m_strStart;
}

CString CCallServiceDlg::TagLabel() const {
  static const struct {
    LPCWSTR pszTag;
    LPCWSTR pszLabel;
  } LABELS[] = {{u"[V]", u"[바우처]"}, {u"[중]", u"[중국인 관광콜]"}, {u"[후]", u"[후불정산콜]"}, {u"[강]", u"[강서구콜]"}};
  for (const auto& l : LABELS)
    if (Tag().Compare(l.pszTag) == 0) return l.pszLabel;
  return CString();
}

CString CCallServiceDlg::FeeText() const {
  if (_wtoi(m_strFee.GetString()) <= 0) return CString();
  CString str = m_strFee;
  str += u"원";
  return str;
}

void CCallServiceDlg::DrawLine(HDC hdc, int nFont, COLORREF cr, const RECT& rc, UINT nFormat, const CString& str) {
  if (str.IsEmpty()) return;
  HGDIOBJ hOld = SelectObject(hdc, Font(nFont));
  SetTextColor(hdc, cr);
  RECT r = rc;
  DrawTextW(hdc, str.GetString(), -1, &r, nFormat);
  SelectObject(hdc, hOld);
}

namespace {

// Shrink-to-fit over a ladder. The first rungs may be meant only for short texts: rung i of
// pnShortOnly (nShortOnly of them) only for texts of fewer than pnShortOnly[i] characters.
template <class FontOf>
void DrawFitted(HDC hdc, FontOf font, const CString& str, const BOX& box, const RUNG* pLadder, int nRungs,
                const int* pnShortOnly, int nShortOnly, COLORREF cr) {
  FONT_RUNG rungs[16];
  int n = 0;
  for (int i = 0; i < nRungs && n < 16; ++i) {
    if (i < nShortOnly && str.GetLength() >= pnShortOnly[i]) continue;
    rungs[n++] = FONT_RUNG{font(pLadder[i].nFont), pLadder[i].nLineHeight};
  }
  HGDIOBJ hOld = SelectObject(hdc, rungs[0].hFont);
  SetTextColor(hdc, cr);
  const int nRung = SelectFittingFont(hdc, str.GetString(), box.x, box.y, box.w, box.h, FMT_LEFT, rungs, n);
  DrawWrappedText(hdc, str.GetString(), box.x, box.y, box.w, box.h, rungs[nRung].nLineHeight, FMT_LEFT, NULL);
  SelectObject(hdc, hOld);
}

}  // namespace

void CCallServiceDlg::DrawPressedOnly(HDC hdc, int nIndex) {
  if (nIndex != m_nPressed) return;
  DrawButton(hdc, nIndex);
}

void CCallServiceDlg::DrawScreen(HDC hdc) {
  if (m_nMode < 0 || m_nMode > 10) m_nMode = 6;
  if (m_nMode == 0 || m_nMode == 1) {
    if (IsTmapTag())
      PaintTmap(hdc);
    else
      PaintOrdinary(hdc);
  } else {
    DrawSidePanel(hdc);
    PaintStatus(hdc);
  }
}

void CCallServiceDlg::PaintTmap(HDC hdc) {
  const int bAppCall = Tag().Compare(u"[H]") == 0;
  DrawPicture(hdc, SLOT_TMAP_BACKGROUND);
  DrawPicture(hdc, m_nMode == 0 ? SLOT_TMAP_OFFER_SUBJECT : SLOT_TMAP_DETAIL_SUBJECT);
  if (bAppCall) {
    DrawPicture(hdc, SLOT_APP_CALL);
    DrawPicture(hdc, SLOT_PREPAID);
  }
  if (m_nMode == 0) {
    // The close look is part of the background here.
    DrawButton(hdc, 12);
    DrawButton(hdc, 13);
  } else if (IsTourReservation()) {
    // A tour reservation reacts with the ordinary buttons (close, map view, tour OK): those are
    // the ones shown, so that no picture promises what the press would not do.
    if (m_info.m_nVoiceCall == 1) DrawPicture(hdc, SLOT_TMAP_NUMBER);
    DrawButton(hdc, 0);
    DrawButton(hdc, 5);
    DrawButton(hdc, 8);
  } else {
    if (m_info.m_nVoiceCall == 1) {
      DrawButton(hdc, 17);
      DrawPicture(hdc, SLOT_TMAP_NUMBER);
    }
    DrawButton(hdc, 14);
    DrawButton(hdc, 15);
    DrawButton(hdc, 16);
    DrawPressedOnly(hdc, 11);
  }
  DrawLine(hdc, 34, CR_PALE_GREEN, RC_TMAP_HEADER, FMT_LEFT,
           bAppCall ? u"선불결제 콜앱을 설치하신 분만 접수바랍니다." : u"티맵 택시의 승객 콜비는 무료입니다.");
  DrawLine(hdc, 40, CR_PALE_GREEN, RC_TMAP_FEE, FMT_LEFT, FeeText());
  if (m_nMode == 1) DrawLine(hdc, 32, CR_WHITE, RC_TMAP_PHONE, FMT_LEFT, m_strPhone);
  auto font = [this](int nHeight) { return Font(nHeight); };
  DrawFitted(hdc, font, ShownStartName(1), BOX_TMAP_START, LADDER_A, 7, NULL, 0, CR_WHITE);
  DrawFitted(hdc, font, m_strMemo, BOX_TMAP_MEMO, LADDER_M, 4, NULL, 0, CR_WHITE);
  DrawFitted(hdc, font, m_strDest, BOX_TMAP_DEST, LADDER_A, 7, NULL, 0, CR_WHITE);
}

void CCallServiceDlg::PaintOrdinary(HDC hdc) {
  const int bTourReservation = IsTourReservation();
  DrawPicture(hdc, SLOT_MAIN_CALL);
  if (m_nMode == 0) {
    DrawPicture(hdc, SLOT_OFFER_SUBJECT);
    DrawPicture(hdc, SLOT_OFFER_NO_NUMBER);
    DrawButton(hdc, 0);
    DrawButton(hdc, 3);
    DrawButton(hdc, 4);
    if (bTourReservation) {
      DrawPicture(hdc, SLOT_TOUR_RESERVE_REQ_TITLE);
      DrawPicture(hdc, SLOT_TOUR_CLOCK);
      DrawLine(hdc, 26, CR_YELLOW, RC_RESERVE_TIME, FMT_LEFT, m_strReserve.Mid(4));
    }
  } else {
    DrawPicture(hdc, SLOT_DETAIL_SUBJECT);
    DrawPicture(hdc, SLOT_DETAIL_NUMBER);
    DrawButton(hdc, 0);
    if (!bTourReservation) {
      DrawButton(hdc, 5);
      DrawButton(hdc, 6);
      DrawButton(hdc, 7);
      if (m_info.m_nVoiceCall == 1) DrawButton(hdc, 9);
    } else {
      DrawButton(hdc, 8);
      DrawButton(hdc, 5);
    }
    if (bTourReservation) {
      DrawPicture(hdc, SLOT_TOUR_CLOCK);
      DrawLine(hdc, 26, CR_YELLOW, RC_RESERVE_TIME, FMT_LEFT, m_strReserve.Mid(4));
      DrawPicture(hdc, SLOT_TOUR_RESERVE_TITLE);
    } else if (m_strReserve.Find(u"관광") >= 0) {
      DrawPicture(hdc, SLOT_TOUR_TITLE);
    }
    DrawLine(hdc, 36, CR_WHITE, RC_PHONE, FMT_LEFT, m_strPhone);
  }
  DrawLine(hdc, 32, CR_ORANGE, RC_TAG_LABEL, FMT_RIGHT, TagLabel());
  auto font = [this](int nHeight) { return Font(nHeight); };
  DrawFitted(hdc, font, ShownStartName(0), BOX_START, LADDER_S, 11, LADDER_S_LIMITS, 3, CR_ORANGE);
  DrawFitted(hdc, font, m_strDest, BOX_DEST, LADDER_D, 6, NULL, 0, CR_WHITE);
}

void CCallServiceDlg::DrawSidePanel(HDC hdc) {
  DrawPicture(hdc, SLOT_MAIN_STATUS);
  DrawPressedOnly(hdc, 0);
  DrawLine(hdc, 32, CR_AMBER, RC_ELAPSED, FMT_CENTER, m_strElapsed);
  DrawLine(hdc, 32, CR_AMBER, RC_TOTAL, FMT_CENTER, m_strTotal);
  DrawLine(hdc, 32, CR_AMBER, RC_SUCCESS, FMT_CENTER, m_strSuccess);
  DrawLine(hdc, 32, CR_AMBER, RC_FAILURE, FMT_CENTER, m_strFailure);
  DrawLine(hdc, 22, CR_AMBER, RC_LOGIN_TIME, FMT_CENTER, m_strLoginTime);
}

void CCallServiceDlg::PaintStatus(HDC hdc) {
  const STATUS_LAYOUT* pLayout = &STATUS_VACANT;
  switch (m_nMode) {
    case 2: pLayout = &STATUS_ON_BOARD; break;
    case 3: pLayout = &STATUS_REST; break;
    case 5:
      pLayout = m_strDest.Compare(u"비등록") != 0 ? &STATUS_WAIT_AREA : &STATUS_WAIT_AREA_UNREGISTERED;
      break;
    case 7: pLayout = &STATUS_TO_CUSTOMER; break;
    case 8: pLayout = &STATUS_ON_BOARD_TAKE_ON; break;
    case 9: pLayout = &STATUS_RIDE_DISPATCH; break;
    case 10: pLayout = &STATUS_RIDE_DISPATCHED; break;
    default: break;
  }
  if (m_nMode == 4) {
    DrawPicture(hdc, SLOT_TOP_LIGHT_ON);
    DrawPicture(hdc, SLOT_DRIVER);
    DrawPicture(hdc, m_nBlink == 1 ? SLOT_CONNECTING_1 : SLOT_CONNECTING_2);
    DrawLine(hdc, 32, CR_WHITE, RC_FIRST_WIDE, FMT_CENTER, IsTourReservation() ? u"예약중..." : u"배차중...");
    DrawLine(hdc, 32, CR_WHITE, RC_SECOND_WIDE, FMT_CENTER, u"결과는 잠시후 확정됩니다.");
    return;
  }
  for (int nSlot : pLayout->nPictures)
    if (nSlot >= 0) DrawPicture(hdc, nSlot);
  if (pLayout->nButton >= 0) DrawButton(hdc, pLayout->nButton);
  DrawLine(hdc, 32, CR_WHITE, pLayout->rcFirst, FMT_CENTER, pLayout->pszFirst);
  if (pLayout->pszSecond != NULL)
    DrawLine(hdc, 32, CR_WHITE, pLayout->rcSecond, pLayout->nSecondFormat,
             pLayout->pszSecond[0] != 0 ? CString(pLayout->pszSecond) : m_strWaiting);
}
