#include "CCallSmsHstDlg.h"

#include "CCallHst.h"
#include "CLogWriter.h"
#include "CSmsHst.h"
#include "ServiceDraw.h"
#include "ServicePopups.h"
#include "TextDraw.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_HISTORY = 129;
const int READY_HISTORY = 1;
const int SLOT_FIRST_KEY = 11;

enum {
  SLOT_MAIN = 0,
  SLOT_CALL_TITLE = 1,
  SLOT_SMS_TITLE = 2,
  SLOT_CALL_LIST = 3,
  SLOT_SMS_LIST = 4,
  SLOT_SUCCESS = 5,
  SLOT_FAIL = 6,
  SLOT_RESERVATION_ICON = 7,
  SLOT_TOUR_ICON = 8,
  SLOT_RESERVATION_TIME = 9,
  SLOT_DEFERRED_TITLE = 10,
};

enum {
  KEY_DELETE_ALL = 0,
  KEY_UP = 1,
  KEY_DOWN = 2,
  KEY_CLOSE = 3,
  KEY_SWITCH = 4,
  KEY_DELETE_ROW0 = 5,
  KEY_DELETE_ROW2 = 7,
  KEY_OPEN_ROW0 = 8,
  KEY_OPEN_ROW2 = 10,
};

const int ROW_STEP = 131;
const int MSG_TYPE_QUESTION = 3;
const int MSG_TYPE_DETAIL = 8;

const COLORREF CR_WHITE = RGB(255, 255, 255);
const COLORREF CR_ORANGE = RGB(255, 138, 0);
const UINT FMT_CENTRE = DT_CENTER | DT_VCENTER;  // 5
const UINT FMT_VCENTRE = DT_VCENTER;             // 4
const UINT FMT_NUMBER = DT_CENTER;               // 1
// Notices come from the server: an '&' in them is text, not a mnemonic.
const UINT FMT_NOTICE = DT_LEFT | DT_NOPREFIX;

const TCHAR kNoticePrefix[] = _T("@NC@");
const TCHAR kCancelPrefix[] = _T("#CALL_CANCEL#");
const int CANCEL_PREFIX_LENGTH = 13;

}  // namespace

CCallSmsHstDlg::CCallSmsHstDlg(int nMode, CWnd* pParent)
    : CChildDlg(TEMPLATE_HISTORY, pParent, "CCallSmsHstDlg"),
      m_nMode(nMode),
      m_nDeferredView(0),
      m_nDeferredFileExists(0),
      m_nCount(0),
      m_nPage(0),
      m_nLastPage(0),
      m_pQuestionDlg(NULL),
      m_pDetailSmsDlg(NULL),
      m_hFont28(NULL),
      m_hFont24(NULL),
      m_hFont18(NULL),
      m_hFont21(NULL) {
  m_nReadyFlag = READY_HISTORY;
  m_nFirstButton = SLOT_FIRST_KEY;
  m_nButtonCount = KEY_COUNT;
}

CCallSmsHstDlg::~CCallSmsHstDlg() {
  ClosePopup(m_pDetailSmsDlg);
  ClosePopup(m_pQuestionDlg);
}

BOOL CCallSmsHstDlg::OnInitDialog() {
  m_nCount = m_nPage = m_nLastPage = 0;
  m_nDeferredFileExists = g_DefferredPaymentHst.CheckFile();
  m_nDeferredView = 0;
  LoadLists();
  return CChildDlg::OnInitDialog();
}

LRESULT CCallSmsHstDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_MSG_ANSWER) {
    SendDelete(HST_DELETE_ALL);
    return 0;
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

void CCallSmsHstDlg::OnRefresh(WPARAM, LPARAM) { LoadLists(); }

void CCallSmsHstDlg::CloseOwnPopups() {
  ClosePopup(m_pDetailSmsDlg);
  ClosePopup(m_pQuestionDlg);
}

void CCallSmsHstDlg::CreateFonts() {
  m_hFont28 = CreateScreenFont(28);
  m_hFont24 = CreateScreenFont(24);
  m_hFont18 = CreateScreenFont(18);
  m_hFont21 = CreateScreenFont(21);
}

void CCallSmsHstDlg::LoadLists() {
  m_nLastPage = 0;
  m_nCount = 0;
  if (m_nMode == MODE_NOTICES) {
    m_saSmsTime.RemoveAll();
    m_saSmsText.RemoveAll();
    m_nCount = g_SmsHst.GetCount();
    for (int i = m_nCount - 1; i >= 0; --i) {
      m_saSmsTime.Add(g_SmsHst.GetTime(i));
      m_saSmsText.Add(g_SmsHst.GetText(i));
    }
  } else {
    m_saTime.RemoveAll();
    m_saStart.RemoveAll();
    m_saArrival.RemoveAll();
    m_saResult.RemoveAll();
    m_saExtra.RemoveAll();
    CCallHst& store = m_nDeferredView ? g_DefferredPaymentHst : g_CallHst;
    m_nCount = store.GetCount();
    for (int i = m_nCount - 1; i >= 0; --i) {
      m_saTime.Add(store.GetTime(i));
      m_saStart.Add(store.GetStartName(i));
      m_saArrival.Add(store.GetArrivalName(i));
      m_saResult.Add(store.GetInfo(i));
      m_saExtra.Add(store.GetExtra(i));
    }
  }
  m_nLastPage = m_nCount / ROWS_PER_PAGE;
  if (m_nCount != 0 && m_nCount % ROWS_PER_PAGE == 0) --m_nLastPage;
  if (m_nPage > m_nLastPage) m_nPage = m_nLastPage;
}

int CCallSmsHstDlg::StoreKind() const {
  if (m_nMode == MODE_NOTICES) return STORE_NOTICES;
  return m_nDeferredView ? STORE_DEFERRED : STORE_CALLS;
}

CString CCallSmsHstDlg::ShownNoticeText(const CString& strText) {
  if (strText.Left(4) == kNoticePrefix) return strText.Mid(4);
  if (strText.Left(CANCEL_PREFIX_LENGTH) == kCancelPrefix) {
    int nBlank = strText.Find(u' ');
    return nBlank >= 0 ? strText.Mid(nBlank + 1) : strText.Mid(CANCEL_PREFIX_LENGTH);
  }
  return strText;
}

int CCallSmsHstDlg::HitButton(CPoint pt) {
  for (int i = 0; i < KEY_COUNT; ++i) {
    HBtnDC* pKey = GetButtonSlot(i);
    if (pKey == NULL) continue;
    RECT rc = pKey->GetRect();
    if (!PtInRect(&rc, pt)) continue;
    if (IsPopupOpen(m_pQuestionDlg)) continue;
    if (i == KEY_SWITCH && !(m_nMode == MODE_CALLS && m_nDeferredFileExists)) continue;
    if (i >= KEY_DELETE_ROW0 && i <= KEY_DELETE_ROW2 && ROWS_PER_PAGE * m_nPage + i - KEY_DELETE_ROW0 >= m_nCount)
      return -1;
    if (i >= KEY_OPEN_ROW0 && i <= KEY_OPEN_ROW2 &&
        (m_nMode == MODE_CALLS || ROWS_PER_PAGE * m_nPage + i - KEY_OPEN_ROW0 >= m_nCount))
      return -1;
    if (i == KEY_DELETE_ALL && m_nCount == 0) return -1;
    return i;
  }
  return -1;
}

void CCallSmsHstDlg::SendDelete(WPARAM nEntry) {
  HWND hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
  if (hParent != NULL) ::SendMessageW(hParent, UM_DELETE_HISTORY, nEntry, StoreKind());
}

void CCallSmsHstDlg::OpenQuestion() {
  if (IsPopupOpen(m_pQuestionDlg)) return;
  LPCTSTR pszText = m_nMode == MODE_NOTICES ? _T("공지사항을 모두\r\n삭제하시겠습니까?")
                    : m_nDeferredView        ? _T("후불정산콜이력을 모두\r\n삭제하시겠습니까?")
                                             : _T("콜이력을 모두\r\n삭제하시겠습니까?");
  OpenBox(m_pQuestionDlg, pszText, _T(""), MSG_TYPE_QUESTION, "m_pQuestionDlg", "m_pQuestionDlg");
}

void CCallSmsHstDlg::OpenDetail(int d) {
  if (d >= m_nCount || IsPopupOpen(m_pDetailSmsDlg)) return;
  OpenBox(m_pDetailSmsDlg, ShownNoticeText(m_saSmsText[d]), m_saSmsTime[d], MSG_TYPE_DETAIL, "m_pDetailSmsDlg",
          "m_pSmsMsgDlg");
}

void CCallSmsHstDlg::OpenBox(CDialog*& pBox, const CString& strText, const CString& strTime, int nType,
                             const char* pszObject, const char* pszWindow) {
  delete pBox;
  CServicePopupMaker* pMaker = GetServicePopupMaker();
  pBox = pMaker != NULL ? pMaker->NewMsgDlg(strText, strTime, nType, this) : NULL;
  if (pBox == NULL) {
    WriteLog("%s %s 주소 Null!!\r\n", "<E>", pszObject);
    return;
  }
  if (!pBox->Create(MSG_DLG_TEMPLATE, this)) {
    WriteLog("%s %s 생성 실패\r\n", "<E>", pszWindow);
    delete pBox;
    pBox = NULL;
  }
}

void CCallSmsHstDlg::OnButtonTap(int nIndex) {
  switch (nIndex) {
    case KEY_DELETE_ALL:
      OpenQuestion();
      break;
    case KEY_UP:
      if (m_nPage > 0) --m_nPage;
      break;
    case KEY_DOWN:
      if (m_nPage < m_nLastPage) ++m_nPage;
      break;
    case KEY_CLOSE:
      DestroyWindow();
      return;
    case KEY_SWITCH:
      if (m_nMode == MODE_CALLS && m_nDeferredFileExists) {
        m_nLastPage = m_nPage = m_nCount = 0;
        m_nDeferredView = !m_nDeferredView;
        LoadLists();
      }
      break;
    default:
      if (nIndex >= KEY_DELETE_ROW0 && nIndex <= KEY_DELETE_ROW2) {
        int nEntry = m_nCount - ROWS_PER_PAGE * m_nPage - nIndex + KEY_DELETE_ROW0 - 1;
        if (nEntry >= 0) SendDelete(static_cast<WPARAM>(nEntry));
      } else if (nIndex >= KEY_OPEN_ROW0 && nIndex <= KEY_OPEN_ROW2) {
        OpenDetail(ROWS_PER_PAGE * m_nPage + nIndex - KEY_OPEN_ROW0);
      }
      break;
  }
}

void CCallSmsHstDlg::BlitAt(HDC hdc, int nSlot, int nOffsetY) {
  if (!ImagesReady()) return;
  HMemDC* pPicture = g_pUIData->GetPicture(nSlot);
  if (pPicture == NULL || pPicture->GetImageDC() == NULL) return;
  RECT rc = pPicture->GetRect();
  BitBlt(hdc, rc.left, rc.top + nOffsetY, rc.right - rc.left, rc.bottom - rc.top, pPicture->GetImageDC(), 0, 0,
         SRCCOPY);
}

void CCallSmsHstDlg::BlitKey(HDC hdc, int nIndex, int nState) { BlitButtonState(hdc, GetButtonSlot(nIndex), nState); }

void CCallSmsHstDlg::DrawLabel(HDC hdc, HFONT hFont, COLORREF cr, LPCTSTR pszText, RECT rc, UINT nFormat) {
  SelectObject(hdc, hFont);
  SetTextColor(hdc, cr);
  DrawTextW(hdc, pszText, -1, &rc, nFormat);
}

void CCallSmsHstDlg::DrawCallRow(HDC hdc, int d, int y) {
  const CString& strResult = m_saResult[d];
  BlitAt(hdc, SLOT_CALL_LIST, y);
  // A tour reservation's result also contains the plain success word: it is told first.
  if (strResult.Find(_T("관광예약성공")) >= 0) {
    BlitAt(hdc, SLOT_RESERVATION_ICON, y);
    BlitAt(hdc, SLOT_RESERVATION_TIME, y);
    DrawLabel(hdc, m_hFont21, CR_WHITE, m_saExtra[d], RECT{298, 83 + y, 473, 113 + y}, FMT_VCENTRE);
  } else if (strResult.Find(_T("성공")) >= 0) {
    BlitAt(hdc, SLOT_SUCCESS, y);
  } else if (m_nDeferredView) {
    CString strAmount;
    strAmount.Format(_T("후불금액 : %s원"), static_cast<LPCTSTR>(strResult));
    DrawLabel(hdc, m_hFont18, CR_ORANGE, strAmount, RECT{169, 83 + y, 338, 117 + y}, FMT_VCENTRE);
  } else {
    BlitAt(hdc, SLOT_FAIL, y);
  }
  if (strResult.Find(_T("관광성공")) >= 0 || strResult.Find(_T("관광실패")) >= 0) BlitAt(hdc, SLOT_TOUR_ICON, y);
  DrawLabel(hdc, m_hFont24, CR_WHITE, m_saStart[d], RECT{180, 127 + y, 750, 162 + y}, 0);
  DrawLabel(hdc, m_hFont24, CR_WHITE, m_saArrival[d], RECT{180, 161 + y, 750, 196 + y}, 0);
}

void CCallSmsHstDlg::DrawScreen(HDC hdc) {
  const int nPressed = GetPressedIndex();
  HGDIOBJ hOld = SelectObject(hdc, m_hFont28);
  DrawPicture(hdc, SLOT_MAIN);
  DrawPicture(hdc, m_nMode == MODE_NOTICES ? SLOT_SMS_TITLE : m_nDeferredView ? SLOT_DEFERRED_TITLE : SLOT_CALL_TITLE);
  if (nPressed >= KEY_DELETE_ALL && nPressed <= KEY_CLOSE) BlitKey(hdc, nPressed, HBtnDC::STATE_PRESSED);
  if (m_nMode == MODE_CALLS && m_nDeferredFileExists)
    BlitKey(hdc, KEY_SWITCH, nPressed == KEY_SWITCH ? HBtnDC::STATE_PRESSED : HBtnDC::STATE_NORMAL);

  CString strPage;
  strPage.Format(_T("%d/%d"), m_nPage + 1, m_nLastPage + 1);
  DrawLabel(hdc, m_hFont28, CR_WHITE, strPage, RECT{0, 228, 95, 309}, FMT_CENTRE);

  for (int r = 0; r < ROWS_PER_PAGE; ++r) {
    const int d = ROWS_PER_PAGE * m_nPage + r;
    if (d >= m_nCount) break;
    const int y = ROW_STEP * r;
    if (m_nMode == MODE_CALLS) {
      DrawCallRow(hdc, d, y);
    } else {
      BlitAt(hdc, SLOT_SMS_LIST, y);
      SelectObject(hdc, m_hFont24);
      SetTextColor(hdc, CR_WHITE);
      DrawWrappedText(hdc, ShownNoticeText(m_saSmsText[d]), 124, 127 + y, 625, 70, 35, FMT_NOTICE, NULL);
    }
    CString strNumber;
    strNumber.Format(_T("%d"), m_nCount - d);
    DrawLabel(hdc, m_hFont24, CR_WHITE, strNumber, RECT{111, 88 + y, 162, 122 + y}, FMT_NUMBER);
    const CString& strTime = m_nMode == MODE_CALLS ? m_saTime[d] : m_saSmsTime[d];
    RECT rcTime = m_nMode == MODE_CALLS ? RECT{505, 88 + y, 702, 111 + y} : RECT{178, 88 + y, 478, 111 + y};
    DrawLabel(hdc, m_hFont18, CR_ORANGE, strTime, rcTime, FMT_VCENTRE);
  }
  if (nPressed >= KEY_DELETE_ROW0 && nPressed <= KEY_DELETE_ROW2) BlitKey(hdc, nPressed, HBtnDC::STATE_PRESSED);
  if (m_nCount == 0)
    DrawLabel(hdc, m_hFont28, CR_WHITE, m_nMode == MODE_CALLS ? _T("저장된 이력이 없습니다") : _T("저장된 공지사항이 없습니다"),
             RECT{80, 60, 800, 480}, FMT_CENTRE);
  SelectObject(hdc, hOld);
}
