#include "CCallWaitAreaDlg.h"

#include "ParentWnd.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 131;
const int READY_FLAG = 3;
const int SLOT_BACKGROUND = 60;
const int SLOT_FIRST_BUTTON = 61;
enum { BTN_CLOSE = 0, BTN_PREVIOUS = 1, BTN_NEXT = 2, BTN_FIRST_POINT = 3, BTN_FIRST_ROUTE = 8, BUTTON_COUNT = 13 };

const COLORREF CR_WHITE = RGB(255, 255, 255);
const COLORREF CR_NAME = RGB(255, 165, 0);
const RECT RC_PAGE = {0, 228, 95, 309};
const RECT RC_NUMBER[CCallWaitAreaDlg::ROWS_PER_PAGE] = {
    {111, 89, 165, 143}, {111, 166, 165, 220}, {111, 241, 165, 295}, {111, 317, 165, 371}, {111, 393, 165, 447}};
const RECT RC_NAME[CCallWaitAreaDlg::ROWS_PER_PAGE] = {
    {192, 90, 512, 146}, {192, 165, 512, 221}, {192, 240, 512, 296}, {192, 317, 512, 373}, {192, 392, 512, 448}};

int Clamp(int n, int nMin, int nMax) { return n < nMin ? nMin : (n > nMax ? nMax : n); }

void DrawTextIn(HDC hdc, LPCWSTR psz, const RECT& rcIn, UINT nFormat) {
  RECT rc = rcIn;
  DrawTextW(hdc, psz, -1, &rc, nFormat);
}

}  // namespace

CCallWaitAreaDlg::CCallWaitAreaDlg(const CWaitAreaList* pList, int nPage, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CCallWaitAreaDlg"),
      m_nRequestedPage(nPage),
      m_nTotal(0),
      m_nLastPage(0),
      m_nPage(0),
      m_hFont(NULL) {
  m_nReadyFlag = READY_FLAG;
  m_bFrontOnRefresh = 1;
  m_nFirstButton = SLOT_FIRST_BUTTON;
  m_nButtonCount = BUTTON_COUNT;
  m_List.Clear();
  if (pList != NULL) m_List = *pList;
}

BOOL CCallWaitAreaDlg::OnInitDialog() {
  m_nTotal = Clamp(m_List.GetCount(), 0, CWaitAreaList::MAX_ITEMS);
  m_nLastPage = m_nTotal / ROWS_PER_PAGE;
  if (m_nTotal > 0 && m_nTotal % ROWS_PER_PAGE == 0) --m_nLastPage;
  m_nPage = Clamp(m_nRequestedPage, 0, m_nLastPage);
  return CChildDlg::OnInitDialog();
}

void CCallWaitAreaDlg::CreateFonts() { m_hFont = CreateScreenFont(30); }

CString CCallWaitAreaDlg::NameOf(const CWaitAreaItem& item) {
  const BYTE* pName = reinterpret_cast<const BYTE*>(item.GetName());
  int n = 0;
  while (n < CWaitAreaItem::NAME_SIZE && pName[n] != 0) {
    if (IsDBCSLeadByteEx(CP_ACP, pName[n])) {
      // Half a character at the field's end or before the NUL is dropped.
      if (n + 1 >= CWaitAreaItem::NAME_SIZE || pName[n + 1] == 0) break;
      n += 2;
    } else {
      ++n;
    }
  }
  return CString(reinterpret_cast<const char*>(pName), n);
}

const CWaitAreaItem* CCallWaitAreaDlg::EntryOfRow(int nRow) const {
  int nIndex = m_nPage * ROWS_PER_PAGE + nRow;
  if (nRow < 0 || nRow >= ROWS_PER_PAGE || nIndex < 0 || nIndex >= m_nTotal) return NULL;
  return m_List.GetItem(nIndex);
}

void CCallWaitAreaDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  if (m_nPressed >= 0) DrawButton(hdc, m_nPressed);
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  CString str;
  str.Format(_T("%d/%d"), m_nPage + 1, m_nLastPage + 1);
  SetTextColor(hdc, CR_WHITE);
  DrawTextIn(hdc, str, RC_PAGE, DT_CENTER | DT_VCENTER);
  for (int r = 0; r < ROWS_PER_PAGE; ++r) {
    const CWaitAreaItem* pItem = EntryOfRow(r);
    if (pItem == NULL) break;
    str.Format(_T("%d"), m_nPage * ROWS_PER_PAGE + r + 1);
    SetTextColor(hdc, CR_WHITE);
    DrawTextIn(hdc, str, RC_NUMBER[r], DT_CENTER | DT_VCENTER);
    SetTextColor(hdc, CR_NAME);
    DrawTextIn(hdc, NameOf(*pItem), RC_NAME[r], DT_VCENTER);
  }
  SelectObject(hdc, hOld);
}

void CCallWaitAreaDlg::OnButtonTap(int nIndex) {
  if (nIndex == BTN_CLOSE) {
    DestroyWindow();
    return;
  }
  if (nIndex == BTN_PREVIOUS) {
    if (m_nPage > 0) --m_nPage;
    return;
  }
  if (nIndex == BTN_NEXT) {
    if (m_nPage < m_nLastPage) ++m_nPage;
    return;
  }
  const bool bPoint = nIndex < BTN_FIRST_ROUTE;
  const CWaitAreaItem* pItem = EntryOfRow(nIndex - (bPoint ? BTN_FIRST_POINT : BTN_FIRST_ROUTE));
  if (pItem == NULL) return;
  const WPARAM wLongitude = static_cast<WPARAM>(pItem->GetLongitude());
  const LPARAM lLatitude = static_cast<LPARAM>(pItem->GetLatitude());
  if (bPoint) {
    // The main window remembers the page to reopen the list on when the map hands back.
    SendToParent(m_pParentWnd, UM_SET_PAGE, static_cast<WPARAM>(m_nPage), 0);
    PostToParent(m_pParentWnd, UM_POINT_VIEW, wLongitude, lLatitude);
  } else {
    PostToParent(m_pParentWnd, UM_ROUTE_GUIDE, wLongitude, lLatitude);
  }
}
