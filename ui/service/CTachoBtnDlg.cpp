#include "CTachoBtnDlg.h"

#include <cstdio>
#include <cstring>

#include "CLogWriter.h"
#include "ParentWindow.h"
#include "TimeStamp.h"
#include "UserMessages.h"

namespace {

const int READY_TACHO = 18;
const int BUTTON_SLOT = 273;
const int WIDTH = 167;
const int HEIGHT = 40;
const int STAMP_BYTES = 16;
const UINT TIMER_MINUTE = 3;
const UINT MINUTE_MS = 60000;
const unsigned TAP_AFTER_SECONDS = 10;  // right after an extraction the button does not react
const WPARAM TACHO_EXTRACT = 5;

}  // namespace

CTachoBtnDlg::CTachoBtnDlg(int nBelowWaitZone, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CTachoBtnDlg"), m_nBelowWaitZone(nBelowWaitZone), m_nElapsed(0), m_hFont(NULL) {
  memset(m_byTacho, 0, sizeof(m_byTacho));
  m_nReadyFlag = READY_TACHO;
  m_bCaptures = 1;
  m_bFloating = 1;
  m_nFirstButton = BUTTON_SLOT;
  m_nButtonCount = 1;
  m_crText = RGB(0, 0, 0);
  m_nWidth = WIDTH;
  m_nHeight = HEIGHT;
}

BOOL CTachoBtnDlg::OnInitDialog() {
  LoadTachoTime();
  return CChildDlg::OnInitDialog();
}

void CTachoBtnDlg::CreateFonts() { m_hFont = CreateScreenFont(18); }

void CTachoBtnDlg::LoadTachoTime() {
  memset(m_byTacho, 0, sizeof(m_byTacho));
  char szPath[MAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s%s\\%s", "\\ResidentFlash", "\\Velkaris", "Tacho.dat");
  FILE* fp = platform::DeviceFopen(szPath, "rb");
  if (fp != NULL) {
    size_t nRead = fread(m_byTacho, 1, sizeof(m_byTacho), fp);
    fclose(fp);
    if (nRead < sizeof(m_byTacho))
      WriteLog("%s %s[%d] Tacho.dat short (%d bytes)\r\n", "<W>", "CTachoBtnDlg::LoadTachoTime", __LINE__,
               static_cast<int>(nRead));
  }
  m_nElapsed = ElapsedNow();
}

unsigned CTachoBtnDlg::ElapsedNow() const {
  char szStamp[STAMP_BYTES + 1];
  memcpy(szStamp, m_byTacho, STAMP_BYTES);
  szStamp[STAMP_BYTES] = 0;
  if (szStamp[0] == 0) return 0;
  return static_cast<unsigned>(GetElapsedSeconds(szStamp));
}

void CTachoBtnDlg::PlaceWindow(int* pnX, int* pnY) const {
  *pnX = 256;
  *pnY = m_nBelowWaitZone == 1 ? 40 : 0;  // below the waiting-zone strip when it is open
  if (g_pUIData != NULL && g_pUIData->m_nTBLeft != -1 && g_pUIData->m_nTBTop != -1) {
    *pnX = g_pUIData->m_nTBLeft;
    *pnY = g_pUIData->m_nTBTop;
  }
}

void CTachoBtnDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  PlaceWindow(pnX, pnY);
  *pnWidth = WIDTH;
  *pnHeight = HEIGHT;
}

void CTachoBtnDlg::StartTimers() { SetTimer(TIMER_MINUTE, MINUTE_MS, NULL); }

void CTachoBtnDlg::OnRefresh(WPARAM wParam, LPARAM) {
  m_nBelowWaitZone = wParam == 1 ? 1 : 0;
  int nX = 0, nY = 0;
  PlaceWindow(&nX, &nY);
  m_nPlaceX = nX;
  m_nPlaceY = nY;
  MoveWindow(nX, nY, WIDTH, HEIGHT, TRUE);
  LoadTachoTime();
}

int CTachoBtnDlg::HitButton(CPoint pt) {
  // Judged at the press, not at the last refresh: a tap 11 s after a new extraction must work
  // although the shown time has not moved yet.
  if (ElapsedNow() <= TAP_AFTER_SECONDS) return -1;
  return CChildDlg::HitButton(pt);
}

void CTachoBtnDlg::OnButtonTap(int) { PostToParent(this, UM_COMMAND, UMC_TACHO, TACHO_EXTRACT); }

void CTachoBtnDlg::SavePlace(int nLeft, int nTop) {
  if (g_pUIData != NULL) g_pUIData->SetTBPos(nLeft, nTop);
}

void CTachoBtnDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_MINUTE) {
    m_nElapsed = ElapsedNow();
    InvalidateRect(NULL, FALSE);
    return;
  }
  CChildDlg::OnTimer(nIDEvent);
}

void CTachoBtnDlg::OnScreenDestroy() { KillTimer(TIMER_MINUTE); }

void CTachoBtnDlg::DrawScreen(HDC hdc) {
  DrawButton(hdc, 0);
  CString strText;
  strText.Format(u"마감 %02d:%02d", static_cast<int>(m_nElapsed / 3600), static_cast<int>((m_nElapsed / 60) % 60));
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  RECT rc = {60, 0, 160, 40};
  DrawTextW(hdc, strText, -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
