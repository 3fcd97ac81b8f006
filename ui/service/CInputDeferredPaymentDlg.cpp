#include "CInputDeferredPaymentDlg.h"

#include "ParentWindow.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const int READY_KEYPADS = 5;
const int FIRST_LOOK_SLOT = 124;  // the driver-ID keypad's keys: their pictures
const int FIRST_KEY_SLOT = 142;   // this keypad's keys: the same run 44 px to the right
const int KEY_COUNT = 18;
const int SLOT_BACKGROUND = 123;

enum {
  KEY_DELETE = 10,
  KEY_SEND = 11,
  KEY_REFUSED_12 = 12,
  KEY_CLOSE = 13,
  KEY_REFUSED_14 = 14,
  KEY_REFUSED_15 = 15,
  KEY_ADD = 16,
  KEY_MANUAL = 17,
};

const int SOUND_OPEN = 84;
const int MAX_DIGITS = 7;
const long long TOTAL_MIN = 1001;
const long long TOTAL_MAX = 999999;

}  // namespace

CInputDeferredPaymentDlg::CInputDeferredPaymentDlg(CString strStartName, CString strDestName,
                                                   CString strPresetAmount, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CInputDeferredPaymentDlg"),
      m_uReportMessage(RegisterWindowMessageW(u"REPORT_DEFERRED_PAYMENT")),
      m_nTypingEnabled(0),
      m_nPending(0),
      m_hFont50(NULL),
      m_hFont40(NULL),
      m_hFont32(NULL),
      m_strPreset(strPresetAmount) {
  m_nReadyFlag = READY_KEYPADS;
  m_nFirstButton = FIRST_KEY_SLOT;
  m_nButtonCount = KEY_COUNT;
  m_crText = RGB(255, 165, 0);
  m_strStartLine.Format(u"[출발지][%s]", strStartName.GetString());
  m_strDestLine.Format(u"[도착지][%s]", strDestName.GetString());
}

LRESULT CInputDeferredPaymentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_RESULT) {
    InvalidateRect(NULL, FALSE);  // the pending state stays until the main window closes the keypad
    return 0;
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

void CInputDeferredPaymentDlg::CreateFonts() {
  m_hFont50 = CreateScreenFont(50);
  m_hFont40 = CreateScreenFont(40);
  m_hFont32 = CreateScreenFont(32);
}

void CInputDeferredPaymentDlg::StartTimers() {
  m_nTypingEnabled = 0;
  m_nPending = 0;
  PlaySoundFile(SOUND_OPEN, 1);
  if (m_strPreset.IsEmpty()) m_nTypingEnabled = 1;
}

int CInputDeferredPaymentDlg::HitButton(CPoint pt) {
  int nIndex = CChildDlg::HitButton(pt);
  if (nIndex == KEY_REFUSED_12 || nIndex == KEY_REFUSED_14 || nIndex == KEY_REFUSED_15) return -1;
  return nIndex;
}

void CInputDeferredPaymentDlg::OnButtonTap(int nIndex) {
  if (nIndex >= 0 && nIndex <= 9) {
    if (m_strTyped.GetLength() < MAX_DIGITS && !m_nPending && m_nTypingEnabled) {
      CString strTyped;
      strTyped.Format(u"%s%d", m_strTyped.GetString(), nIndex);
      m_strTyped = strTyped;
    }
  } else if (nIndex == KEY_DELETE) {
    if (!m_strTyped.IsEmpty() && !m_nPending && m_nTypingEnabled)
      m_strTyped = m_strTyped.Left(m_strTyped.GetLength() - 1);
  } else if (nIndex == KEY_SEND) {
    const int nPreset = _wtoi(m_strPreset);
    const int nTyped = _wtoi(m_strTyped);
    // Summed wide: a preset handed over as a long digit string must not wrap into the range.
    const long long nTotal = static_cast<long long>(nPreset) + nTyped;
    if (!m_nPending && nTotal >= TOTAL_MIN && nTotal <= TOTAL_MAX) {
      m_nPending = 1;
      PostToParent(this, m_uReportMessage, static_cast<WPARAM>(nPreset), static_cast<LPARAM>(nTyped));
    }
  } else if (nIndex == KEY_CLOSE) {
    if (!m_nPending) DestroyWindow();
  } else if (nIndex == KEY_ADD) {
    if (!m_nPending) m_nTypingEnabled = 1;
  } else if (nIndex == KEY_MANUAL) {
    if (!m_nPending) {
      m_nTypingEnabled = 1;
      m_strTyped.Empty();
      m_strPreset.Empty();
    }
  }
}

void CInputDeferredPaymentDlg::DrawKeyLook(HDC hdc, int nKey, int nState) {
  if (!ImagesReady()) return;
  HBtnDC* pLook = g_pUIData->GetButton(FIRST_LOOK_SLOT + nKey);
  HBtnDC* pKey = g_pUIData->GetButton(FIRST_KEY_SLOT + nKey);
  if (pLook == NULL || pKey == NULL || pLook->GetImageDC(nState) == NULL) return;
  RECT rc = pKey->GetRect();
  BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, pLook->GetImageDC(nState), 0, 0, SRCCOPY);
}

CString CInputDeferredPaymentDlg::AmountLine() const {
  CString strLine;
  const int bPreset = !m_strPreset.IsEmpty();
  if (m_nPending && !bPreset)
    strLine.Format(u"%s 확인중.", m_strTyped.GetString());
  else if (m_nPending)
    strLine.Format(u"%s + %s 확인중.", m_strPreset.GetString(), m_strTyped.GetString());
  else if (!bPreset)
    strLine.Format(u"%s_", m_strTyped.GetString());
  else if (m_nTypingEnabled)
    strLine.Format(u"%s + %s_", m_strPreset.GetString(), m_strTyped.GetString());
  else
    strLine.Format(u"%s", m_strPreset.GetString());
  return strLine;
}

void CInputDeferredPaymentDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  if (m_nPressed >= 0 && m_nPressed <= KEY_SEND) DrawKeyLook(hdc, m_nPressed, HBtnDC::STATE_PRESSED);
  DrawKeyLook(hdc, KEY_CLOSE, m_nPressed == KEY_CLOSE ? HBtnDC::STATE_PRESSED : HBtnDC::STATE_NORMAL);
  if (m_nPressed == KEY_ADD || m_nPressed == KEY_MANUAL) DrawKeyLook(hdc, m_nPressed, HBtnDC::STATE_PRESSED);
  HGDIOBJ hOld = SelectObject(hdc, m_hFont40);
  RECT rc = {226, 74, 716, 154};
  DrawTextW(hdc, AmountLine(), -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
