#include "CWaitZoneDlg.h"

#include "ParentWnd.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 140;
const int READY_FLAG = 10;
const int SLOT_REGISTERED = 230;
const int SLOT_NOT_REGISTERED = 231;
const int SLOT_REGISTER_BUTTON = 232;
const int SOUND_STRIP = 58;
const WPARAM WAIT_AREA_REGISTER = 3;
const RECT RC_TEXT_REGISTERED = {35, 0, 527, 40};
const RECT RC_TEXT_NOT_REGISTERED = {201, 0, 527, 40};

}  // namespace

CWaitZoneDlg::CWaitZoneDlg(CString strZoneName, int bRegistered, int nNumber, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CWaitZoneDlg"),
      m_strZone(strZoneName),
      m_strPendingZone(strZoneName),
      m_bRegistered(bRegistered),
      m_bPendingRegistered(bRegistered),
      m_nNumber(nNumber),
      m_nPendingNumber(nNumber),
      m_hFont(NULL) {
  m_nReadyFlag = READY_FLAG;
  m_bCaptures = 1;
  m_nFirstButton = SLOT_REGISTER_BUTTON;
  m_nButtonCount = 1;
  FormatStrip();
}

void CWaitZoneDlg::SetWaitZone(CString strZoneName, int bRegistered, int nNumber) {
  m_strPendingZone = strZoneName;
  m_bPendingRegistered = bRegistered;
  m_nPendingNumber = nNumber;
}

void CWaitZoneDlg::FormatStrip() {
  m_strStrip.Format(m_bRegistered ? u"%s [순번 %d]" : u"%s [대기 %d]", m_strZone.GetString(), m_nNumber);
}

void CWaitZoneDlg::CreateFonts() { m_hFont = CreateScreenFont(26); }

void CWaitZoneDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  CPoint pt = ChoosePlace(-1, -1, 256, 0, 273, 440);
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = 527;
  *pnHeight = 40;
}

void CWaitZoneDlg::StartTimers() { PlaySoundFile(SOUND_STRIP, 1); }

void CWaitZoneDlg::OnRefresh(WPARAM, LPARAM) {
  int bChanged = m_bPendingRegistered != m_bRegistered || m_nPendingNumber != m_nNumber;
  m_strZone = m_strPendingZone;
  m_bRegistered = m_bPendingRegistered;
  m_nNumber = m_nPendingNumber;
  FormatStrip();
  if (bChanged) PlaySoundFile(SOUND_STRIP, 1);
}

int CWaitZoneDlg::HitButton(CPoint pt) { return m_bRegistered ? -1 : CChildDlg::HitButton(pt); }

BOOL CWaitZoneDlg::AcceptsTap(int) { return !m_bRegistered; }

void CWaitZoneDlg::OnButtonTap(int) {
  SendToParent(m_pParentWnd, UM_WAIT_AREA, WAIT_AREA_REGISTER, 0);
  // Shown as registered at once; the queue place comes with the owner's next refresh.
  m_bRegistered = 1;
}

void CWaitZoneDlg::DrawScreen(HDC hdc) {
  RECT rc;
  if (m_bRegistered) {
    DrawPicture(hdc, SLOT_REGISTERED);
    rc = RC_TEXT_REGISTERED;
  } else {
    DrawPicture(hdc, SLOT_NOT_REGISTERED);
    DrawButton(hdc, 0);
    rc = RC_TEXT_NOT_REGISTERED;
  }
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  DrawTextW(hdc, m_strStrip, -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
