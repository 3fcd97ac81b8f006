#include "CCallBusinessDlg.h"

#include <cstring>

#include "CLogWriter.h"
#include "CPatchList.h"
#include "ScreenHelpers.h"
#include "ServiceDraw.h"
#include "ServicePopups.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_BUSINESS = 130;
const int READY_BUSINESS = 2;
const int SLOT_FIRST_BUTTON = 43;

enum {
  SLOT_MAIN = 22,
  SLOT_WAIT_FOCUS = 23,
  SLOT_REST_FOCUS = 24,
  SLOT_RIDECALL_BG = 25,
  SLOT_RIDECALL_DISABLED = 26,
  SLOT_AUTO_CHECK = 27,
  SLOT_MANUAL_CHECK = 28,
  SLOT_UNUSE_CHECK = 29,
  SLOT_OUTCALL_BG = 30,
  SLOT_SET3_CHECK = 31,
  SLOT_UNSET3_CHECK = 32,
  SLOT_RIDECALL_BG2 = 33,
  SLOT_AUTO2_CHECK = 34,
  SLOT_MANUAL2_CHECK = 35,
  SLOT_UNUSE2_CHECK = 36,
  SLOT_SET_CHECK = 37,
  SLOT_UNSET_CHECK = 38,
  SLOT_SYSINFO_BG = 39,
  SLOT_SYSINFO_NOTAB = 40,
};

enum {
  BTN_CLOSE = 0,
  BTN_WAIT = 1,
  BTN_REST = 2,
  BTN_TAB_CALL = 3,
  BTN_TAB_SYSINFO = 4,
  BTN_RIDE_AUTO = 5,
  BTN_RIDE_MANUAL = 6,
  BTN_RIDE_OFF = 7,
  BTN_PHONE3 = 8,
  BTN_TERMINAL3 = 9,
  BTN_RIDE_AUTO2 = 10,
  BTN_RIDE_MANUAL2 = 11,
  BTN_RIDE_OFF2 = 12,
  BTN_PHONE = 13,
  BTN_TERMINAL = 14,
  BTN_DRIVER_ID = 15,
};

const RECT RC_CLOSE = {9, 7, 84, 51};
const RECT RC_REST = {35, 236, 274, 321};

// The technician's gestures: corners of the screen and the log taps' pace.
const int CORNER_RIGHT_X = 701;
const int CORNER_TOP_Y = 99;
const int CORNER_LEFT_X = 99;
const int CORNER_BOTTOM_Y = 381;
const DWORD LOG_TAP_GAP_MS = 800;
const int LOG_TAPS_AFTER_FIRST = 4;

const UINT FMT_LABEL = DT_RIGHT | DT_VCENTER;    // 6
const UINT FMT_VALUE = DT_VCENTER;               // 4
const UINT FMT_CENTRE = DT_CENTER | DT_VCENTER;  // 5
const COLORREF CR_LABEL = RGB(200, 255, 100);
const COLORREF CR_WHITE = RGB(255, 255, 255);
const COLORREF CR_DRIVER_ID = RGB(255, 150, 0);
const int INFO_TOP = 88;
const int INFO_LINE = 24;
const int LABEL_LEFT = 29, LABEL_RIGHT = 239;
const int VALUE_LEFT = 266, VALUE_RIGHT = 772;

const TCHAR kLogMsgRT[] = _T("\\ResidentFlash\\Velkaris\\LogMsgRT");
const TCHAR kExcute[] = _T("\\SDMMC\\Excute.exe");

const TCHAR kWaitText[] = _T("배차대기 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.");
const TCHAR kRestText[] = _T("휴식 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.");
const TCHAR kPhoneText[] = _T("전화 배차 상태로 전환중입니다.\r\n이 창이 자동으로 닫히면 시동을 꺼주시기 바랍니다.");
const TCHAR kTerminalText[] = _T("단말기 배차 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.");
const TCHAR kLogCopyText[] = _T("로그를 복사중 입니다.\r\n이 창이 자동으로 닫히기 전에 SD카드를 빼지 마십시오.");
const TCHAR kNoCardText[] = _T("SD카드가 없습니다.\r\nSD카드를 넣으시고 다시 시도하세요.");

enum { LOG_COPY_STARTED = 1, LOG_COPY_DONE = 2, LOG_COPY_NO_CARD = 3 };

// Program-wide, not per screen: a gesture may span a screen's closing and reopening.
int s_nLogTaps = 0;
int s_bLogTapTimed = 0;
DWORD s_dwLogTapTick = 0;
int s_bSetupArmed = 0;

void SendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hWnd != NULL) ::SendMessageW(hWnd, message, wParam, lParam);
}

void TellScreen(HWND hScreen, WPARAM nStep) {
  // The owner may have closed (and deleted) the screen meanwhile: only its window is asked after.
  if (::IsWindow(hScreen)) ::SendMessageW(hScreen, UM_LOG_COPY, nStep, 0);
}

}  // namespace

CCallBusinessDlg::CCallBusinessDlg(int nWorkState, CBusinessInfo info, int nRideCallMode, int nExternalCallState,
                                   int nTab, CWnd* pParent)
    : CChildDlg(TEMPLATE_BUSINESS, pParent, "CCallBusinessDlg"),
      m_nWorkState(nWorkState),
      m_nPendingWorkState(nWorkState),
      m_nRideCallMode(nRideCallMode),
      m_nPendingRideCallMode(nRideCallMode),
      m_nExternalCallState(nExternalCallState),
      m_nPendingExternalCallState(nExternalCallState),
      m_pendingInfo(info),
      m_nTab(nTab),
      m_nExcuteGesture(0),
      m_pStatePopup(NULL),
      m_pLogPopup(NULL),
      m_hFont20(NULL),
      m_hFont32(NULL) {
  m_nReadyFlag = READY_BUSINESS;
  m_nFirstButton = SLOT_FIRST_BUTTON;
  m_nButtonCount = BUTTON_COUNT;
  TakeInfo(info);
}

CCallBusinessDlg::~CCallBusinessDlg() {
  ClosePopup(m_pStatePopup);
  ClosePopup(m_pLogPopup);
}

void CCallBusinessDlg::SetBusinessInfo(int nWorkState, CBusinessInfo info, int nRideCallMode,
                                       int nExternalCallState) {
  m_nPendingWorkState = nWorkState;
  m_pendingInfo = info;
  m_nPendingRideCallMode = nRideCallMode;
  m_nPendingExternalCallState = nExternalCallState;
}

void CCallBusinessDlg::TakeInfo(const CBusinessInfo& info) {
  m_info = info;
  if (GetFileAttributesW(kLogMsgRT) != INVALID_FILE_ATTRIBUTES) m_info.m_strRow[CBusinessInfo::ROW_LAUNCHER] += _T("T");
}

LRESULT CCallBusinessDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case UM_RESULT:
      ClosePopup(m_pStatePopup);
      InvalidateRect(NULL, FALSE);
      return 0;
    case UM_LOG_COPY:
      if (wParam == LOG_COPY_STARTED)
        ShowPopup(m_pLogPopup, kLogCopyText);
      else if (wParam == LOG_COPY_NO_CARD)
        ShowPopup(m_pLogPopup, kNoCardText);
      else if (wParam == LOG_COPY_DONE)
        ClosePopup(m_pLogPopup);
      return 0;
    default:
      break;
  }
  return CChildDlg::WindowProc(message, wParam, lParam);
}

void CCallBusinessDlg::OnRefresh(WPARAM, LPARAM) {
  if (m_nPendingWorkState != m_nWorkState || m_nPendingExternalCallState != m_nExternalCallState)
    ClosePopup(m_pStatePopup);
  m_nWorkState = m_nPendingWorkState;
  m_nRideCallMode = m_nPendingRideCallMode;
  m_nExternalCallState = m_nPendingExternalCallState;
  TakeInfo(m_pendingInfo);
}

void CCallBusinessDlg::CloseOwnPopups() {
  ClosePopup(m_pStatePopup);
  ClosePopup(m_pLogPopup);
}

void CCallBusinessDlg::OnScreenDestroy() {
  // The log popup goes too: its thread could no longer reach a closed screen to close it.
  CloseOwnPopups();
}

void CCallBusinessDlg::CreateFonts() {
  m_hFont20 = CreateScreenFont(20);
  m_hFont32 = CreateScreenFont(32);
}

void CCallBusinessDlg::ShowPopup(CDialog*& pPopup, LPCTSTR pszText) {
  CServicePopupMaker* pMaker = GetServicePopupMaker();
  if (IsPopupOpen(pPopup) && pMaker != NULL) {
    pMaker->SetWaitMsg(pPopup, pszText);
    pPopup->SendMessage(UM_REFRESH, 0, 0);
    return;
  }
  delete pPopup;
  pPopup = pMaker != NULL ? pMaker->NewWaitMsgDlg(pszText, this) : NULL;
  if (pPopup == NULL) {
    WriteLog("%s %s[%d] CWaitMsgDlg 주소 Null!!\r\n", "<E>", "CCallBusinessDlg::ShowPopup", __LINE__);
    return;
  }
  if (!pPopup->Create(WAIT_MSG_DLG_TEMPLATE, this)) {
    WriteLog("%s %s[%d] CWaitMsgDlg 생성 실패\r\n", "<E>", "CCallBusinessDlg::ShowPopup", __LINE__);
    delete pPopup;
    pPopup = NULL;
  }
}

int CCallBusinessDlg::IsAllowed(int nIndex) const {
  if (m_nWorkState == WORK_LOGGED_OUT) return nIndex == BTN_CLOSE;
  if (m_nTab == TAB_SYSTEM_INFO) return nIndex == BTN_CLOSE || nIndex == BTN_TAB_CALL;
  switch (nIndex) {
    case BTN_CLOSE:
    case BTN_WAIT:
    case BTN_REST:
    case BTN_TAB_SYSINFO:
    case BTN_DRIVER_ID:
      return 1;
    case BTN_RIDE_AUTO:
    case BTN_RIDE_MANUAL:
    case BTN_RIDE_OFF:
      return m_nRideCallMode != RIDE_NOT_OFFERED && m_nExternalCallState == EXTERNAL_NOT_OFFERED;
    case BTN_RIDE_AUTO2:
    case BTN_RIDE_MANUAL2:
    case BTN_RIDE_OFF2:
      return m_nRideCallMode != RIDE_NOT_OFFERED && m_nExternalCallState != EXTERNAL_NOT_OFFERED;
    case BTN_PHONE3:
    case BTN_TERMINAL3:
      return m_nExternalCallState != EXTERNAL_NOT_OFFERED && m_nRideCallMode == RIDE_NOT_OFFERED;
    case BTN_PHONE:
    case BTN_TERMINAL:
      return m_nExternalCallState != EXTERNAL_NOT_OFFERED && m_nRideCallMode != RIDE_NOT_OFFERED;
    default:
      return 0;
  }
}

int CCallBusinessDlg::HitButton(CPoint pt) {
  if (IsPopupOpen(m_pStatePopup) || IsPopupOpen(m_pLogPopup)) return -1;
  // The panels' variants overlap: a hit on a button not offered now goes on to the next one.
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    HBtnDC* pButton = GetButtonSlot(i);
    if (pButton == NULL) continue;
    RECT rc = pButton->GetRect();
    if (PtInRect(&rc, pt) && IsAllowed(i)) return i;
  }
  return -1;
}

BOOL CCallBusinessDlg::AcceptsTap(int nIndex) {
  switch (nIndex) {
    case BTN_WAIT:
      return m_nWorkState == WORK_REST;
    case BTN_REST:
      return m_nWorkState == WORK_WAIT;
    case BTN_TAB_CALL:
    case BTN_TAB_SYSINFO:
      return m_nWorkState != WORK_LOGGED_OUT;
    case BTN_RIDE_AUTO:
    case BTN_RIDE_AUTO2:
      return m_nRideCallMode != RIDE_AUTO;
    case BTN_RIDE_MANUAL:
    case BTN_RIDE_MANUAL2:
      return m_nRideCallMode != RIDE_MANUAL;
    case BTN_RIDE_OFF:
    case BTN_RIDE_OFF2:
      return m_nRideCallMode != RIDE_OFF;
    case BTN_PHONE3:
    case BTN_PHONE:
      return m_nExternalCallState != EXTERNAL_PHONE;
    case BTN_TERMINAL3:
    case BTN_TERMINAL:
      return m_nExternalCallState != EXTERNAL_TERMINAL;
    default:
      return TRUE;
  }
}

void CCallBusinessDlg::RequestState(LPCTSTR pszPopupText, WPARAM nCommand, LPARAM lParam) {
  ShowPopup(m_pStatePopup, pszPopupText);
  SendToWindow(m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL, UM_COMMAND, nCommand, lParam);
}

void CCallBusinessDlg::OnButtonTap(int nIndex) {
  HWND hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
  // The ride-call mode changes here at once (and the main window hears of it later); the other
  // states change only when the main window sends the new record.
  int nRideCall = -1;
  switch (nIndex) {
    case BTN_CLOSE:
      DestroyWindow();
      return;
    case BTN_WAIT:
      RequestState(kWaitText, UMC_REQ_WAIT, 0);
      break;
    case BTN_REST:
      RequestState(kRestText, UMC_REQ_REST, 0);
      break;
    case BTN_TAB_CALL:
      m_nTab = TAB_CALL_SETTINGS;
      break;
    case BTN_TAB_SYSINFO:
      m_nTab = TAB_SYSTEM_INFO;
      break;
    case BTN_RIDE_AUTO:
    case BTN_RIDE_AUTO2:
      m_nRideCallMode = RIDE_AUTO;
      nRideCall = 1;
      break;
    case BTN_RIDE_MANUAL:
    case BTN_RIDE_MANUAL2:
      m_nRideCallMode = RIDE_MANUAL;
      nRideCall = 2;
      break;
    case BTN_RIDE_OFF:
    case BTN_RIDE_OFF2:
      m_nRideCallMode = RIDE_OFF;
      nRideCall = 3;
      break;
    case BTN_PHONE3:
    case BTN_PHONE:
      RequestState(kPhoneText, UMC_EXTERNAL_CALL, 1);
      break;
    case BTN_TERMINAL3:
    case BTN_TERMINAL:
      RequestState(kTerminalText, UMC_EXTERNAL_CALL, 2);
      break;
    case BTN_DRIVER_ID:
      SendToWindow(hParent, UM_COMMAND, UMC_DRIVER_ID, 0);
      break;
    default:
      break;
  }
  if (nRideCall > 0 && hParent != NULL) ::PostMessageW(hParent, UM_COMMAND, UMC_RIDE_CALL_MODE, nRideCall);
}

void CCallBusinessDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  CChildDlg::OnLButtonDown(nFlags, point);
  LogGesture(point);
  if (PtInRect(&RC_REST, point)) m_nExcuteGesture = 1;
  SetupGesture(point);
}

void CCallBusinessDlg::LogGesture(CPoint point) {
  if (point.x < CORNER_RIGHT_X || point.y > CORNER_TOP_Y) {
    s_nLogTaps = 0;
    s_bLogTapTimed = 0;
    return;
  }
  DWORD dwNow = GetTickCount();
  if (!s_bLogTapTimed) {
    s_bLogTapTimed = 1;
    s_dwLogTapTick = dwNow;
    s_nLogTaps = 0;
    return;
  }
  if (dwNow - s_dwLogTapTick >= LOG_TAP_GAP_MS) {
    s_bLogTapTimed = 0;
    s_nLogTaps = 0;
    return;
  }
  s_dwLogTapTick = dwNow;
  if (++s_nLogTaps < LOG_TAPS_AFTER_FIRST) return;
  s_bLogTapTimed = 0;
  s_nLogTaps = 0;
  HANDLE hThread = CreateThread(NULL, 0, ThreadCopyLog, reinterpret_cast<LPVOID>(m_hWnd), 0, NULL);
  if (hThread == NULL) {
    WriteLog("%s %s[%d] ThreadCopyLog 생성에 실패하였습니다.\r\n", "<E>", "CCallBusinessDlg::OnLButtonDown", __LINE__);
    return;
  }
  CloseHandle(hThread);
}

void CCallBusinessDlg::SetupGesture(CPoint point) {
  if (point.y >= CORNER_BOTTOM_Y && point.x <= CORNER_LEFT_X && !s_bSetupArmed) {
    s_bSetupArmed = 1;
  } else if (point.y >= CORNER_BOTTOM_Y && point.x >= CORNER_RIGHT_X && s_bSetupArmed) {
    HWND hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
    if (hParent != NULL) ::SendNotifyMessageW(hParent, UM_COMMAND, UMC_DEVICE_CONFIG, 0);
  } else {
    s_bSetupArmed = 0;
  }
}

void CCallBusinessDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  const int bExcute = m_nExcuteGesture && PtInRect(&RC_CLOSE, point);
  m_nExcuteGesture = 0;
  CChildDlg::OnLButtonUp(nFlags, point);
  if (m_hWnd == NULL) return;
  if (bExcute) {
    // The technician's program on the SD card; without it nothing happens.
    PROCESS_INFORMATION pi;
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    if (CreateProcessW(kExcute, NULL, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
}

DWORD WINAPI CCallBusinessDlg::ThreadCopyLog(LPVOID pParam) {
  HWND hScreen = reinterpret_cast<HWND>(pParam);
  TellScreen(hScreen, LOG_COPY_STARTED);
  if (GetFileAttributesW(_T("\\SDMMC")) == INVALID_FILE_ATTRIBUTES) {
    TellScreen(hScreen, LOG_COPY_NO_CARD);
    Sleep(2000);
  } else {
    CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\Log", "\\SDMMC\\Log2", 1, "*.*");
  }
  TellScreen(hScreen, LOG_COPY_DONE);
  return 1;
}

int CCallBusinessDlg::StandsForCurrentState(int nIndex) const {
  switch (nIndex) {
    case BTN_WAIT:
      return m_nWorkState == WORK_WAIT;
    case BTN_REST:
      return m_nWorkState == WORK_REST;
    case BTN_TAB_CALL:
      return m_nTab == TAB_CALL_SETTINGS;
    case BTN_TAB_SYSINFO:
      return m_nTab == TAB_SYSTEM_INFO;
    case BTN_RIDE_AUTO:
    case BTN_RIDE_AUTO2:
      return m_nRideCallMode == RIDE_AUTO;
    case BTN_RIDE_MANUAL:
    case BTN_RIDE_MANUAL2:
      return m_nRideCallMode == RIDE_MANUAL;
    case BTN_RIDE_OFF:
    case BTN_RIDE_OFF2:
      return m_nRideCallMode == RIDE_OFF;
    case BTN_PHONE3:
    case BTN_PHONE:
      return m_nExternalCallState == EXTERNAL_PHONE;
    case BTN_TERMINAL3:
    case BTN_TERMINAL:
      return m_nExternalCallState == EXTERNAL_TERMINAL;
    default:
      return 0;
  }
}

void CCallBusinessDlg::BlitButton(HDC hdc, int nIndex, int nState) { BlitButtonState(hdc, GetButtonSlot(nIndex), nState); }

void CCallBusinessDlg::DrawScreen(HDC hdc) {
  const int nPressed = GetPressedIndex();
  if (m_nWorkState == WORK_LOGGED_OUT) {
    DrawPicture(hdc, SLOT_SYSINFO_BG);
    DrawPicture(hdc, SLOT_SYSINFO_NOTAB);
    if (nPressed == BTN_CLOSE) BlitButton(hdc, BTN_CLOSE, HBtnDC::STATE_PRESSED);
    DrawInformation(hdc);
  } else if (m_nTab == TAB_SYSTEM_INFO) {
    DrawPicture(hdc, SLOT_SYSINFO_BG);
    BlitButton(hdc, BTN_TAB_SYSINFO, HBtnDC::STATE_PRESSED);
    BlitButton(hdc, BTN_TAB_CALL, HBtnDC::STATE_NORMAL);
    if (nPressed == BTN_CLOSE || nPressed == BTN_TAB_CALL) BlitButton(hdc, nPressed, HBtnDC::STATE_PRESSED);
    DrawInformation(hdc);
  } else {
    DrawCallSettings(hdc);
  }
}

void CCallBusinessDlg::DrawCallSettings(HDC hdc) {
  const int nPressed = GetPressedIndex();
  const int bRideCall = m_nRideCallMode != RIDE_NOT_OFFERED;
  const int bExternal = m_nExternalCallState != EXTERNAL_NOT_OFFERED;
  DrawPicture(hdc, SLOT_MAIN);
  BlitButton(hdc, BTN_TAB_SYSINFO, HBtnDC::STATE_NORMAL);
  BlitButton(hdc, BTN_TAB_CALL, HBtnDC::STATE_PRESSED);

  if (!bExternal)
    DrawPicture(hdc, bRideCall ? SLOT_RIDECALL_BG : SLOT_RIDECALL_DISABLED);
  else
    DrawPicture(hdc, bRideCall ? SLOT_RIDECALL_BG2 : SLOT_OUTCALL_BG);

  if (nPressed >= BTN_CLOSE && nPressed <= BTN_TERMINAL && !StandsForCurrentState(nPressed))
    BlitButton(hdc, nPressed, HBtnDC::STATE_PRESSED);
  BlitButton(hdc, BTN_DRIVER_ID, nPressed == BTN_DRIVER_ID ? HBtnDC::STATE_PRESSED : HBtnDC::STATE_NORMAL);

  if (m_nWorkState == WORK_WAIT) DrawPicture(hdc, SLOT_WAIT_FOCUS);
  if (m_nWorkState == WORK_REST) DrawPicture(hdc, SLOT_REST_FOCUS);

  switch (m_nRideCallMode) {
    case RIDE_AUTO:
      DrawPicture(hdc, bExternal ? SLOT_AUTO2_CHECK : SLOT_AUTO_CHECK);
      break;
    case RIDE_MANUAL:
      DrawPicture(hdc, bExternal ? SLOT_MANUAL2_CHECK : SLOT_MANUAL_CHECK);
      break;
    case RIDE_OFF:
      DrawPicture(hdc, bExternal ? SLOT_UNUSE2_CHECK : SLOT_UNUSE_CHECK);
      break;
    default:
      break;
  }
  if (m_nExternalCallState == EXTERNAL_PHONE) DrawPicture(hdc, bRideCall ? SLOT_SET_CHECK : SLOT_SET3_CHECK);
  if (m_nExternalCallState == EXTERNAL_TERMINAL) DrawPicture(hdc, bRideCall ? SLOT_UNSET_CHECK : SLOT_UNSET3_CHECK);

  HGDIOBJ hOld = SelectObject(hdc, m_hFont20);
  if (bRideCall) {
    SetTextColor(hdc, CR_WHITE);
    RECT rc = bExternal ? RECT{405, 195, 422, 215} : RECT{620, 160, 645, 185};
    DrawTextW(hdc, m_info.m_strRow[CBusinessInfo::ROW_TAKE_ON_MINUTES], -1, &rc, FMT_CENTRE);
  }
  SelectObject(hdc, m_hFont32);
  SetTextColor(hdc, CR_DRIVER_ID);
  RECT rcId = {21, 396, 197, 464};
  DrawTextW(hdc, m_info.m_strRow[CBusinessInfo::ROW_DRIVER_ID], -1, &rcId, FMT_CENTRE);
  SelectObject(hdc, hOld);
}

void CCallBusinessDlg::DrawInfoLine(HDC hdc, int nTop, LPCTSTR pszLabel, LPCTSTR pszValue) {
  if (pszLabel != NULL) {
    SetTextColor(hdc, CR_LABEL);
    RECT rc = {LABEL_LEFT, nTop, LABEL_RIGHT, nTop + INFO_LINE};
    DrawTextW(hdc, pszLabel, -1, &rc, FMT_LABEL);
  }
  SetTextColor(hdc, CR_WHITE);
  RECT rc = {VALUE_LEFT, nTop, VALUE_RIGHT, nTop + INFO_LINE};
  DrawTextW(hdc, pszValue, -1, &rc, FMT_VALUE);
}

void CCallBusinessDlg::DrawInformation(HDC hdc) {
  LPCTSTR apszLabels[CBusinessInfo::ROW_LAUNCHER + 1] = {
      _T("콜 프로그램 버전"),
      NULL,
      IsGiniInstalled() ? _T("지니 지도버전") : _T("토르빅 지도버전"),
      _T("VRD 펌웨어 버전"),
      _T("모뎀 펌웨어 버전"),
      _T("결제 프로그램 버전"),
      _T("단말기 전화번호"),
      _T("통신망"),
      NULL,
      _T("접속 정보"),
      NULL,
      NULL,
      _T("런처 버전"),
  };
  HGDIOBJ hOld = SelectObject(hdc, m_hFont20);
  for (int r = 0; r <= CBusinessInfo::ROW_LAUNCHER; ++r)
    DrawInfoLine(hdc, INFO_TOP + r * INFO_LINE, apszLabels[r], m_info.m_strRow[r]);
  int nTop = INFO_TOP + (CBusinessInfo::ROW_LAUNCHER + 1) * INFO_LINE;
  if (m_nRideCallMode == RIDE_AUTO || m_nRideCallMode == RIDE_MANUAL) {
    CString strRide;
    strRide.Format(_T("%s분 후 %s전환"), static_cast<LPCTSTR>(m_info.m_strRow[CBusinessInfo::ROW_TAKE_ON_MINUTES]),
                   m_nRideCallMode == RIDE_AUTO ? _T("자동") : _T("수동"));
    DrawInfoLine(hdc, nTop, _T("승차중배차"), strRide);
  }
  nTop += INFO_LINE;
  if (!m_info.m_strRow[CBusinessInfo::ROW_DEVICES].IsEmpty())
    DrawInfoLine(hdc, nTop, _T("외부장치 정보"), m_info.m_strRow[CBusinessInfo::ROW_DEVICES]);
  SelectObject(hdc, hOld);
}
