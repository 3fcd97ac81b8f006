// The overlay view manager: the floating windows (status icon, voice button, tachograph button,
// call-info button, waiting-zone strip, manual take-on button, deferred-payment button) float
// over the navigation screen and are hidden while another program owns the screen. The reasons
// that hold are the bits of dwHideFlag; the windows show again when none is left.
//
// User-interface thread only: dwHideFlag and g_nZmovState are touched nowhere else.
#include "CCallData.h"
#include "CDeviceConfig.h"
#include "CLogWriter.h"
#include "CVelkarisDlg.h"
#include "ScreenHelpers.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"

DWORD dwHideFlag = 0;
int g_nZmovState = 0;

namespace {

// View events (the wParam of the view messages, or the main dialog's own codes).
enum {
  VIEW_DMB = 52,
  VIEW_102 = 102,
  VIEW_NAVI_GONE = 103,
  VIEW_NAVI_BACK = 105,
  VIEW_NAVI_SCREEN = 106,
  VIEW_NAVI_107 = 107,
  VIEW_NAVI_POINT_DONE = 108,
  VIEW_208 = 208,
  VIEW_215 = 215,
  VIEW_301 = 301,
  VIEW_KEY_POWER = 1000,
  VIEW_NAVI_READY = 1013,
  VIEW_NAVI_1043 = 1043,
  VIEW_NAVI_1106 = 1106,
  VIEW_REAR_CAMERA = 1309,
  VIEW_CHILD_CLOSED = 9998,
  VIEW_CHECK = 9999,
};

const int REAR_CAMERA_SHOWN = 1000;
const int ZMOV_STATE_PLAYING = 4;

void ShowMediaProgram(int bShow) {
  HWND hMedia = FindWindowW(NULL, SIBLING_TRVWQPAN);
  if (!hMedia) return;
  ShowWindow(hMedia, bShow ? SW_SHOWNA : SW_HIDE);
  WriteLog(bShow ? "%s Send ZMOV Show\r\n" : "%s Send ZMOV Hide\r\n", "<I>");
}

void CloseSetupProgram() { NotifySibling(SIBLING_SETUP, WM_DESTROY, 0, 0); }

void HideIfOpen(CWnd* pWnd) {
  if (CVelkarisDlg::IsOpen(pWnd)) pWnd->ShowWindow(SW_HIDE);
}

void ShowIfHidden(CWnd* pWnd) {
  if (CVelkarisDlg::IsOpen(pWnd) && !pWnd->IsWindowVisible()) pWnd->ShowWindow(SW_SHOWNA);
}

// The tachograph button stays up only while extraction is on and no car number is known yet.
int TachoButtonHides() { return !CDeviceConfig::GetInstance()->IsTacho() || g_CallData.GetCarNumber()[0] != 0; }

}  // namespace

void CVelkarisDlg::OnViewEvent(UINT uEvent, int nArgument) {
  const char* pszName = "Gini";
  int bLogged = 1;
  int bRedraw = 0;
  // The point handed to the navigation application belonged to a tour reservation: it ends.
  auto endTourOfPoint = [this] {
    if (m_nPointViewState == 2 && g_CallData.IsTourReserveCall() == 1) EndTourReserveCall();
  };
  auto forgetPoint = [this] {
    m_nPointViewState = 0;
    m_nListPage = 0;
  };
  auto raiseScreens = [this] {
    RaiseCallScreens();
    if (IsOpen(m_pVoiceRecognizeDlg)) RunVoiceRecognizeDlg(2, 0);
  };

  if (uEvent == m_uZmovMsg) {
    pszName = "ZMOV";
    g_nZmovState = nArgument;
    // The media program's own window comes up late: hide it once it has.
    if (nArgument == ZMOV_STATE_PLAYING) SetTimer(TIMER_VIEW_EVENT, 1000, NULL);
  } else {
    switch (uEvent) {
      case VIEW_DMB:
        pszName = "DMB";
        if (nArgument == 1) {
          dwHideFlag &= ~(HIDE_NAVI_SCREEN | HIDE_DMB);
          raiseScreens();
          CloseSetupProgram();
          HWND hNavi = FindNavigationWindow();
          if (hNavi && IsGiniInstalled()) {
            ::SendNotifyMessageW(hNavi, UM_NAVI_VIEW, NAVI_VIEW_SHOWN, 1);
            ::SetForegroundWindow(hNavi);
          }
          ShowMediaProgram(1);
          bRedraw = 1;
        } else if (nArgument == 2 || nArgument == 3) {
          dwHideFlag |= HIDE_DMB;
          ShowMediaProgram(0);
        } else if (nArgument == 4) {
          dwHideFlag &= ~HIDE_DMB;
          raiseScreens();
          bRedraw = 1;
        } else if (nArgument == 5) {
          dwHideFlag &= ~HIDE_DMB;
          ShowMediaProgram(1);
          NotifyChildClosed();
        }
        break;
      case VIEW_102:
      case VIEW_301:
      case VIEW_CHILD_CLOSED:
      case VIEW_CHECK:
        break;
      case VIEW_NAVI_GONE:
        endTourOfPoint();
        dwHideFlag = (dwHideFlag & HIDE_KEPT_BY_NAVI) | HIDE_NO_NAVI;
        forgetPoint();
        break;
      case VIEW_NAVI_BACK:
        dwHideFlag &= ~HIDE_NAVI_SCREEN;
        ShowMediaProgram(1);
        break;
      case VIEW_NAVI_SCREEN:
        dwHideFlag |= HIDE_NAVI_SCREEN;
        CloseCallSmsHstDlg();
        CloseCallBusinessDlg();
        CloseCallWaitAreaDlg();
        CloseCallServiceDlg(0);
        CloseVoiceRecognizeDlg();
        CloseSetupProgram();
        if (g_CallData.IsTourReserveCall() == 1 &&
            (g_CallData.GetCallState() == CALLSTATE_DISPATCHED || g_CallData.GetTakeOnCallState() == CALLSTATE_DISPATCHED))
          EndTourReserveCall();
        PostSibling(SIBLING_DSHOWADT, UM_DSHOWADT_VIEW, VIEW_NAVI_SCREEN, 0);
        break;
      case VIEW_NAVI_107:
        if (nArgument == 1) {
          dwHideFlag |= HIDE_NAVI_107;
        } else {
          endTourOfPoint();
          dwHideFlag &= ~HIDE_NAVI_107;
          forgetPoint();
        }
        break;
      case VIEW_NAVI_POINT_DONE:
        if (m_nPointViewState != 0) ReopenAfterNavigation();
        forgetPoint();
        break;
      case VIEW_208:
        if (nArgument == 0) {
          endTourOfPoint();
          forgetPoint();
        }
        break;
      case VIEW_215:
        if (nArgument == 0)
          dwHideFlag |= HIDE_VIEW_215;
        else
          dwHideFlag &= ~HIDE_VIEW_215;
        break;
      case VIEW_KEY_POWER:
        pszName = "Key";
        if (nArgument != 0)
          dwHideFlag |= HIDE_KEY_OFF;
        else
          dwHideFlag &= ~HIDE_KEY_OFF;
        break;
      case VIEW_NAVI_READY:
        dwHideFlag &= ~HIDE_NO_NAVI;
        break;
      case VIEW_NAVI_1043:
        if (nArgument == 1)
          dwHideFlag |= HIDE_NAVI_1043;
        else
          dwHideFlag &= ~HIDE_NAVI_1043;
        break;
      case VIEW_NAVI_1106:
        dwHideFlag |= HIDE_NAVI_SCREEN;
        break;
      case VIEW_REAR_CAMERA:
        pszName = "Rear";
        if (nArgument == REAR_CAMERA_SHOWN)
          dwHideFlag |= HIDE_REAR_CAMERA;
        else
          dwHideFlag &= ~HIDE_REAR_CAMERA;
        break;
      case TIMER_VIEW_EVENT:
        bLogged = 0;
        if (g_nZmovState == ZMOV_STATE_PLAYING && (dwHideFlag & HIDE_DMB)) ShowMediaProgram(0);
        raiseScreens();
        break;
      default:
        bLogged = 0;
        break;
    }
  }
  if (uEvent == VIEW_CHILD_CLOSED) pszName = "Gini Redraw";
  if (uEvent == VIEW_CHECK) pszName = "Check";

  // Without a navigation window nothing is under the floating windows.
  if (!FindNavigationWindow()) dwHideFlag = (dwHideFlag & HIDE_KEPT_BY_NAVI) | HIDE_NO_NAVI;
  if (!FindWindowW(NULL, SIBLING_DMBPLAYER)) dwHideFlag &= ~HIDE_DMB;

  if (bLogged)
    WriteLog("%s %s [%s] wParam[%d], lParam[%d] dwHideFlag[%08x]\r\n", "<I>", "View?", pszName,
             static_cast<int>(uEvent), nArgument, static_cast<unsigned>(dwHideFlag));

  ShowOverlays(dwHideFlag == 0 ? 1 : 0);

  if (uEvent == VIEW_CHILD_CLOSED && !(dwHideFlag & HIDE_NAVI_SCREEN)) SendRedrawGini();
  if (uEvent == VIEW_DMB) {
    if (bRedraw) SendRedrawGini();
    if (nArgument == 1) StartCheckDraw();
  }
}

void CVelkarisDlg::ShowOverlays(int bShow) {
  m_bOverlayShown = bShow;
  if (!bShow) {
    if (IsOpen(m_pIconTakeOnOffDlg)) {
      int bWasVisible = m_pIconTakeOnOffDlg->IsWindowVisible();
      m_pIconTakeOnOffDlg->ShowWindow(SW_HIDE);
      if (bWasVisible) NotifyChildClosed();
    }
    HideIfOpen(m_pVoiceBtnDlg);
    if (TachoButtonHides()) HideIfOpen(m_pTachoBtnDlg);
    HideIfOpen(m_pCallInfoViewDlg);
    HideIfOpen(m_pWaitZoneDlg);
    HideIfOpen(m_pManualTakeOnCallDlg);
    HideIfOpen(m_pDeferredPaymentDlg);
    return;
  }

  ShowIfHidden(m_pIconTakeOnOffDlg);
  ShowIfHidden(m_pVoiceBtnDlg);
  int nCallState = g_CallData.GetCallState();
  if (g_CallData.GetRideState() == 1 || nCallState == CALLSTATE_DISPATCHED || nCallState == CALLSTATE_DISPATCHING) {
    if (TachoButtonHides()) HideIfOpen(m_pTachoBtnDlg);
    SendRedrawGini();
  } else {
    ShowTachoBtnDlg(SW_SHOWNA);
  }
  ShowIfHidden(m_pCallInfoViewDlg);
  ShowIfHidden(m_pWaitZoneDlg);
  ShowIfHidden(m_pWaitCallDlg);
  ShowIfHidden(m_pManualTakeOnCallDlg);
  ShowIfHidden(m_pDeferredPaymentDlg);

  // The full-screen screens come back above the floating windows.
  if (IsOpen(m_pCallWaitAreaDlg)) RunCallWaitAreaDlg(0);
  if (IsOpen(m_pVoiceRecognizeDlg)) RunVoiceRecognizeDlg(2, 0);
  if (IsOpen(m_pInputUserIdDlg)) RunInputUserIdDlg();
  RaiseCallScreens();
  if (IsOpen(m_pDeviceConfigDlg)) RunDeviceConfigDlg();
  if (IsOpen(m_pUpgradeDlg)) RunUpgradeDlg();
}

void CVelkarisDlg::ReopenAfterNavigation() {
  switch (m_nPointViewState) {
    case 1:
      RunVoiceRecognizeDlg(2, m_nListPage);
      break;
    case 2:
      if ((g_CallData.GetCallState() == CALLSTATE_DISPATCHED || g_CallData.GetTakeOnCallState() == CALLSTATE_DISPATCHED) &&
          m_bCallScreenHeld.load() == 0)
        RunCallServiceDlg(1);
      break;
    case 4:
      RunCallWaitAreaDlg(m_nListPage);
      break;
    default:
      break;
  }
}
