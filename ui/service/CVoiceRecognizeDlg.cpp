#include "CVoiceRecognizeDlg.h"

#include <cstring>

#include "CLogWriter.h"
#include "CProvinceCode.h"
#include "ParentWindow.h"
#include "PlaySoundFile.h"
#include "ServiceDraw.h"
#include "ServicePopups.h"
#include "UserMessages.h"
#include "VoicePlaceSource.h"

namespace {

const int READY_FLAG_VOICE = 6;
const int READY_FLAG_HISTORY = 1;
const int SLOT_BACKGROUND_FIRST = 160;  // one a mode
const int SLOT_MIC_FIRST = 163;
const int SLOT_TICK = 166;
const int SLOT_TICK_SELECTED = 167;
const int SLOT_BUTTON_FIRST = 170;
const int SLOT_HISTORY_BACKGROUND = 0;
const int BUTTON_COUNT = 26;
const int MIC_FRAMES = 3;

enum {
  BUTTON_CLOSE = 0,
  BUTTON_PROVINCE_FIRST = 1,
  BUTTON_PROVINCE_LAST = 16,
  BUTTON_PREVIOUS = 17,
  BUTTON_NEXT = 18,
  BUTTON_MAP = 19,
  BUTTON_ROUTE = 20,
  BUTTON_BACK = 21,
  BUTTON_ROW_FIRST = 22,
  BUTTON_ROW_LAST = 25,
};

const int TICK_TOPS[CVoiceRecognizeDlg::ROWS_PER_PAGE] = {100, 176, 251, 327};
const int TICK_LEFT = 115;
const RECT BACK_COVER = {595, 390, 800, 480};

const UINT TIMER_LISTENING = 301;
const UINT TIMER_FAILED = 302;
const UINT TIMER_WAITING = 303;
const UINT LISTENING_MS = 500;
const UINT FAILED_MS = 3000;
const UINT RECOGNISING_MS = 4000;
const UINT WAITING_MS = 9000;

const int SOUND_STOP = 0;  // no such prompt: playing it stops whatever plays
const int SOUND_WAITING = 11;
const int SOUND_CHOOSE_PROVINCE = 37;
const int SOUND_RECOGNISING = 38;
const int SOUND_ASYNC = 1;

const WPARAM VOICE_PROVINCE_CHOSEN = 1;
const WPARAM VOICE_RECOGNISING = 2;
const WPARAM VOICE_RESULTS_READY = 3;
const WPARAM RESULT_NOT_RECOGNISED = 2;

const TCHAR RECOGNISING_TEXT[] = _T("음성인식 중입니다\r\n잠시만 기다려 주십시오");
const TCHAR CONNECTING_TEXT[] = _T("센터 서비스 연결 중입니다\r\n잠시만 기다려 주십시오");
const TCHAR NOT_RECOGNISED_TEXT[] = _T("음성 인식에 실패하였습니다");
const TCHAR NO_SERVICE_TEXT[] = _T("센터 서비스 연결에 실패하였습니다\r\n잠시 후에 사용하여 주십시오");

}  // namespace

CVoiceRecognizeDlg::CVoiceRecognizeDlg(int nMode, int nPage, int bAllowBack, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CVoiceRecognizeDlg"),
      m_nStartPage(nPage),
      m_bFailText(0),
      m_bAllowBack(bAllowBack),
      m_nChosenLon(NOTHING_CHOSEN),
      m_nChosenLat(NOTHING_CHOSEN),
      m_nLastPage(0),
      m_nCurPage(0),
      m_nCount(0),
      m_hLargeFont(NULL),
      m_hSmallFont(NULL),
      m_bySelRow(NO_ROW),
      m_byFrame(0),
      m_nMode(nMode),
      m_pWaitDlg(NULL) {
  m_nReadyFlag = READY_FLAG_VOICE;
  m_bFrontOnRefresh = 1;
  m_nFirstButton = SLOT_BUTTON_FIRST;
  m_nButtonCount = BUTTON_COUNT;
}

CVoiceRecognizeDlg::~CVoiceRecognizeDlg() {
  if (m_hWnd != NULL) DestroyWindow();
  ClosePopup(m_pWaitDlg);
}

BOOL CVoiceRecognizeDlg::OnInitDialog() {
  SetWindowText(_T("VoiceRec"));
  m_bySelRow = NO_ROW;
  m_byFrame = 0;
  m_strPrompt1.Empty();
  m_strPrompt2.Empty();
  m_strPrompt3.Empty();
  ClearChoice();
  m_pWaitDlg = NULL;
  m_bFailText = 0;
  return CChildDlg::OnInitDialog();
}

void CVoiceRecognizeDlg::CreateFonts() {
  m_hLargeFont = CreateScreenFont(35);
  m_hSmallFont = CreateScreenFont(30);
}

// After the wait for the pictures and the window's place: the mode's first look.
void CVoiceRecognizeDlg::StartTimers() { SetMode(m_nMode); }

void CVoiceRecognizeDlg::ClearChoice() {
  m_nChosenLon = NOTHING_CHOSEN;
  m_nChosenLat = NOTHING_CHOSEN;
}

void CVoiceRecognizeDlg::SetMode(int nMode) {
  m_nLastPage = 0;
  m_nCurPage = 0;
  m_nCount = 0;
  m_nMode = nMode;
  if (nMode == MODE_RESULTS) {
    m_arrAddress.RemoveAll();
    m_arrLon.RemoveAll();
    m_arrLat.RemoveAll();
    CVoicePlaceSource* pSource = GetVoicePlaceSource();
    const int nPlaces = pSource != NULL ? pSource->GetPoiCount() : 0;
    for (int i = 0; i < nPlaces; ++i) {
      VOICE_PLACE place;
      memset(&place, 0, sizeof(place));
      pSource->GetPoi(&place, i);
      place.szAddress[VOICE_PLACE_ADDRESS_BYTES - 1] = 0;
      m_arrAddress.Add(CString(place.szAddress));
      m_arrLon.Add(place.nLongitude);
      m_arrLat.Add(place.nLatitude);
    }
    m_nCount = static_cast<int>(m_arrAddress.GetSize());
    if (m_nCount == 0)
      m_bFailText = GetFileAttributesW(_T("\\ResidentFlash\\Velkaris\\VoiceResult.dat")) != INVALID_FILE_ATTRIBUTES;
  } else if (nMode == MODE_PROVINCES) {
    PlaySoundFile(SOUND_CHOOSE_PROVINCE, SOUND_ASYNC);
  }
  m_nLastPage = m_nCount / ROWS_PER_PAGE;
  if (m_nCount != 0 && m_nCount % ROWS_PER_PAGE == 0) --m_nLastPage;
  if (nMode == MODE_RESULTS)
    m_nCurPage = m_nStartPage;
  else
    m_nStartPage = 0;
  if (m_nCurPage > m_nLastPage) m_nCurPage = m_nLastPage;
  if (m_nCurPage < 0) m_nCurPage = 0;  // a page from outside never indexes before the list
  InvalidateRect(NULL, FALSE);
}

LRESULT CVoiceRecognizeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case UM_VOICE_STATE:
      if (wParam == VOICE_RECOGNISING) {
        ShowWaitPopup(RECOGNISING_TEXT);
        PlaySoundFile(SOUND_RECOGNISING, SOUND_ASYNC);
        SetTimer(TIMER_WAITING, RECOGNISING_MS, NULL);
      } else if (wParam == VOICE_RESULTS_READY) {
        KillTimer(TIMER_WAITING);
        PlaySoundFile(SOUND_STOP, SOUND_ASYNC);
        CloseWaitPopup();
        SetMode(MODE_RESULTS);
      }
      break;
    case UM_VOICE_CONNECTING:
      ShowWaitPopup(CONNECTING_TEXT);
      PlaySoundFile(SOUND_WAITING, SOUND_ASYNC);
      SetTimer(TIMER_WAITING, WAITING_MS, NULL);
      break;
    case UM_RESULT:
      ShowWaitPopup(wParam == RESULT_NOT_RECOGNISED ? NOT_RECOGNISED_TEXT : NO_SERVICE_TEXT);
      KillTimer(TIMER_WAITING);
      SetTimer(TIMER_FAILED, FAILED_MS, NULL);
      break;
    default:
      break;
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

LRESULT CVoiceRecognizeDlg::OnCloseRequest(WPARAM wParam, LPARAM lParam) {
  // The search is still answering: the popup and its time-outs finish first.
  if (IsPopupOpen(m_pWaitDlg)) return 0;
  return CChildDlg::OnCloseRequest(wParam, lParam);
}

void CVoiceRecognizeDlg::CloseOwnPopups() { CloseWaitPopup(); }

void CVoiceRecognizeDlg::ShowWaitPopup(LPCTSTR pszText) {
  CServicePopupMaker* pMaker = GetServicePopupMaker();
  if (IsPopupOpen(m_pWaitDlg) && pMaker != NULL) {
    pMaker->SetWaitMsg(m_pWaitDlg, pszText);
    m_pWaitDlg->SendMessage(UM_REFRESH, 0, 0);
    return;
  }
  delete m_pWaitDlg;
  m_pWaitDlg = pMaker != NULL ? pMaker->NewWaitMsgDlg(pszText, this) : NULL;
  if (m_pWaitDlg == NULL) {
    WriteLog("%s %s[%d] CWaitMsgDlg 주소 Null!!\r\n", "<E>", "CVoiceRecognizeDlg::ShowWaitPopup", __LINE__);
    return;
  }
  if (!m_pWaitDlg->Create(WAIT_MSG_DLG_TEMPLATE, this)) {
    WriteLog("%s %s[%d] CWaitMsgDlg 생성 실패\r\n", "<E>", "CVoiceRecognizeDlg::ShowWaitPopup", __LINE__);
    delete m_pWaitDlg;
    m_pWaitDlg = NULL;
  }
}

void CVoiceRecognizeDlg::CloseWaitPopup() { ClosePopup(m_pWaitDlg); }

int CVoiceRecognizeDlg::IsButtonLive(int nIndex) const {
  if (nIndex == BUTTON_CLOSE) return 1;
  if (nIndex >= BUTTON_PROVINCE_FIRST && nIndex <= BUTTON_PROVINCE_LAST) return m_nMode == MODE_PROVINCES;
  if (nIndex == BUTTON_BACK) return m_nMode == MODE_RESULTS && m_bAllowBack;
  return m_nMode == MODE_RESULTS;
}

int CVoiceRecognizeDlg::HitButton(CPoint pt) {
  if (IsPopupOpen(m_pWaitDlg)) return -1;
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    if (!IsButtonLive(i)) continue;
    HBtnDC* pButton = GetButtonSlot(i);
    if (pButton == NULL) continue;
    RECT rc = pButton->GetRect();
    if (PtInRect(&rc, pt)) return i;
  }
  return -1;
}

void CVoiceRecognizeDlg::OnButtonTap(int nIndex) {
  if (nIndex == BUTTON_CLOSE) {
    PlaySoundFile(SOUND_STOP, SOUND_ASYNC);
    DestroyWindow();
    return;
  }
  if (nIndex >= BUTTON_PROVINCE_FIRST && nIndex <= BUTTON_PROVINCE_LAST) {
    const CProvinceCode& province = g_ProvinceTable[nIndex - BUTTON_PROVINCE_FIRST];
    const int nCode = _wtoi(province.code);
    if (nCode != 0) SendToParent(this, UM_VOICE_STATE, VOICE_PROVINCE_CHOSEN, nCode);
    if (m_hWnd == NULL) return;
    m_strPrompt1 = province.name;
    m_strPrompt2 = _T("의 구체적인 목적지 명을");
    m_strPrompt3 = _T("삑 소리 후 말씀해주십시오.");
    SetMode(MODE_LISTENING);
    SetTimer(TIMER_LISTENING, LISTENING_MS, NULL);
    m_byFrame = 0;
    return;
  }
  switch (nIndex) {
    case BUTTON_PREVIOUS:
      if (m_nCurPage > 0) {
        --m_nCurPage;
        m_bySelRow = NO_ROW;
        ClearChoice();
      }
      break;
    case BUTTON_NEXT:
      if (m_nCurPage < m_nLastPage) {
        ++m_nCurPage;
        m_bySelRow = NO_ROW;
        ClearChoice();
      }
      break;
    case BUTTON_MAP:
      if (m_nChosenLon != NOTHING_CHOSEN && m_nChosenLat != NOTHING_CHOSEN) {
        SendToParent(this, UM_SET_PAGE, m_nCurPage, 0);
        PostToParent(this, UM_POINT_VIEW, m_nChosenLon, m_nChosenLat);
      }
      break;
    case BUTTON_ROUTE:
      if (m_nChosenLon != NOTHING_CHOSEN && m_nChosenLat != NOTHING_CHOSEN)
        PostToParent(this, UM_ROUTE_GUIDE, m_nChosenLon, m_nChosenLat);
      break;
    case BUTTON_BACK:
      m_bySelRow = NO_ROW;
      SetMode(MODE_PROVINCES);
      break;
    default: {
      const int nRow = nIndex - BUTTON_ROW_FIRST;
      const int nPlace = m_nCurPage * ROWS_PER_PAGE + nRow;
      if (nRow >= 0 && nRow < ROWS_PER_PAGE && nPlace < m_nCount) {
        m_bySelRow = static_cast<BYTE>(nRow);
        m_nChosenLon = m_arrLon[nPlace];
        m_nChosenLat = m_arrLat[nPlace];
      }
      break;
    }
  }
}

void CVoiceRecognizeDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_LISTENING) {
    if (m_nMode == MODE_LISTENING) {
      ++m_byFrame;
      InvalidateRect(NULL, FALSE);
    }
  } else if (nIDEvent == TIMER_FAILED) {
    KillTimer(TIMER_FAILED);
    CloseWaitPopup();
    SetMode(MODE_PROVINCES);
  } else if (nIDEvent == TIMER_WAITING) {
    KillTimer(TIMER_WAITING);
    PlaySoundFile(SOUND_WAITING, SOUND_ASYNC);
    SetTimer(TIMER_WAITING, WAITING_MS, NULL);
  }
}

void CVoiceRecognizeDlg::OnScreenDestroy() {
  KillTimer(TIMER_LISTENING);
  KillTimer(TIMER_FAILED);
  KillTimer(TIMER_WAITING);
  // An owned popup goes with its owner, whoever destroyed the screen.
  CloseWaitPopup();
}

void CVoiceRecognizeDlg::DrawScreen(HDC hdc) {
  if (m_nMode != MODE_PROVINCES && m_nMode != MODE_LISTENING && m_nMode != MODE_RESULTS) SetMode(MODE_PROVINCES);
  SetBkMode(hdc, TRANSPARENT);
  if (m_nMode == MODE_PROVINCES)
    DrawModeProvinces(hdc);
  else if (m_nMode == MODE_LISTENING)
    DrawModeListening(hdc);
  else
    DrawModeResults(hdc);
}

void CVoiceRecognizeDlg::DrawModeProvinces(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND_FIRST + MODE_PROVINCES);
  if (m_nPressed >= 0) DrawButton(hdc, m_nPressed);
}

void CVoiceRecognizeDlg::DrawModeListening(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND_FIRST + MODE_LISTENING);
  DrawPicture(hdc, SLOT_MIC_FIRST + m_byFrame % MIC_FRAMES);
  if (m_nPressed == BUTTON_CLOSE) DrawButton(hdc, BUTTON_CLOSE);
  HGDIOBJ hOld = SelectObject(hdc, m_hLargeFont);
  SetTextColor(hdc, RGB(255, 255, 255));
  RECT rc2 = {285, 343, 742, 396};
  DrawTextW(hdc, m_strPrompt2, -1, &rc2, DT_LEFT);
  RECT rc3 = {64, 396, 742, 449};
  DrawTextW(hdc, m_strPrompt3, -1, &rc3, DT_CENTER);
  SetTextColor(hdc, RGB(255, 144, 0));
  RECT rc1 = {64, 343, 274, 396};
  DrawTextW(hdc, m_strPrompt1, -1, &rc1, DT_RIGHT);
  SelectObject(hdc, hOld);
}

void CVoiceRecognizeDlg::DrawTick(HDC hdc, int nSlot, int nRow) {
  if (!ImagesReady()) return;
  HMemDC* pTick = g_pUIData->GetPicture(nSlot);
  if (pTick == NULL || pTick->GetImageDC() == NULL) return;
  RECT rc = pTick->GetRect();
  BitBlt(hdc, TICK_LEFT, TICK_TOPS[nRow], rc.right - rc.left, rc.bottom - rc.top, pTick->GetImageDC(), 0, 0, SRCCOPY);
}

void CVoiceRecognizeDlg::DrawModeResults(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND_FIRST + MODE_RESULTS);
  if (!m_bAllowBack && g_pUIData != NULL && g_pUIData->IsReady(READY_FLAG_HISTORY)) {
    // The way back is hidden under the same corner of the history screen's background.
    HMemDC* pCover = g_pUIData->GetPicture(SLOT_HISTORY_BACKGROUND);
    if (pCover != NULL && pCover->GetImageDC() != NULL)
      BitBlt(hdc, BACK_COVER.left, BACK_COVER.top, BACK_COVER.right - BACK_COVER.left,
             BACK_COVER.bottom - BACK_COVER.top, pCover->GetImageDC(), BACK_COVER.left, BACK_COVER.top, SRCCOPY);
  }
  for (int i = BUTTON_PREVIOUS; i <= BUTTON_ROW_LAST; ++i) {
    if (i == BUTTON_BACK && !m_bAllowBack) continue;
    DrawButton(hdc, i);
  }
  for (int r = 0; r < ROWS_PER_PAGE; ++r) DrawTick(hdc, SLOT_TICK, r);
  if (m_bySelRow < ROWS_PER_PAGE) {
    BlitButtonState(hdc, GetButtonSlot(BUTTON_ROW_FIRST + m_bySelRow), HBtnDC::STATE_PRESSED);
    DrawTick(hdc, SLOT_TICK_SELECTED, m_bySelRow);
  }
  if (m_nPressed >= BUTTON_ROW_FIRST && m_nPressed <= BUTTON_ROW_LAST)
    DrawTick(hdc, SLOT_TICK_SELECTED, m_nPressed - BUTTON_ROW_FIRST);
  if (m_nPressed == BUTTON_CLOSE) DrawButton(hdc, BUTTON_CLOSE);

  HGDIOBJ hOld = SelectObject(hdc, m_hSmallFont);
  SetTextColor(hdc, RGB(255, 150, 0));
  CString strPage;
  strPage.Format(_T("%d/%d"), m_nCurPage + 1, m_nLastPage + 1);
  RECT rcPage = {3, 200, 85, 270};
  DrawTextW(hdc, strPage, -1, &rcPage, DT_CENTER);
  SetTextColor(hdc, RGB(255, 255, 255));
  for (int r = 0; r < ROWS_PER_PAGE; ++r) {
    const int nPlace = m_nCurPage * ROWS_PER_PAGE + r;
    if (nPlace >= m_nCount) break;
    RECT rc = {155, TICK_TOPS[r], 755, TICK_TOPS[r] + 34};
    DrawTextW(hdc, m_arrAddress[nPlace], -1, &rc, DT_LEFT);
  }
  if (m_nCount == 0 && m_bFailText) {
    RECT rc = {155, 100, 655, 134};
    DrawTextW(hdc, _T("음성 인식에 실패하였습니다."), -1, &rc, DT_LEFT);
  }
  SelectObject(hdc, hOld);
}
