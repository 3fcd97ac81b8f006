#include "CDeviceConfigDlg.h"

#include "CDeviceConfig.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "ScreenHelpers.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_WIZARD = 148;
const int IDC_PROMPT = 1003;

// A choice: its button, page, place (client x, y, width, height) and the value it stands for.
struct WIZARD_BUTTON {
  int nId;
  int nPage;
  int x, y, cx, cy;
  int nValue;
  LPCTSTR pszCaption;  // set when the page is shown; NULL keeps the template's
};

// The two buttons of the light, reservation and tachograph pages overlap by 20 pixels.
const WIZARD_BUTTON kButtons[] = {
    {1000, 0, 10, 150, 140, 300, 0, NULL},
    {1001, 0, 160, 150, 150, 300, 'K', NULL},
    {1002, 0, 320, 150, 150, 300, 'J', NULL},
    {1015, 0, 480, 150, 150, 300, 'A', _T("아이온뱅크\r\n미터기")},
    {1018, 0, 640, 150, 150, 300, 'H', _T("금호\r\n미터기")},
    {1004, 1, 10, 150, 400, 300, 0, _T("미래시스템 갓등(232)")},
    {1007, 1, 390, 150, 400, 300, 1, _T("나도기획 빈차등")},
    {1016, 2, 10, 150, 400, 300, 1, NULL},
    {1017, 2, 390, 150, 400, 300, 0, NULL},
    {1005, 3, 10, 150, 190, 300, 0, NULL},
    {1006, 3, 300, 150, 200, 300, 1, NULL},
    {1008, 3, 600, 150, 190, 300, 2, NULL},
    {1009, 4, 10, 150, 400, 300, 1, NULL},
    {1010, 4, 390, 150, 400, 300, 0, NULL},
};

LPCTSTR MeterName(char cMeter) {
  switch (cMeter) {
    case 0: return _T("한국 미터기");
    case 'K': return _T("광신 미터기");
    case 'J': return _T("중앙 미터기");
    case 'A': return _T("아이온뱅크 미터기");
    case 'H': return _T("금호 미터기");
    default: return _T("");
  }
}

LPCTSTR LightName(char cLight) {
  switch (cLight) {
    case 0: return _T("미래시스템 갓등(232)");
    case 1: return _T("나도기획 빈차등");
    default: return _T("");
  }
}

}  // namespace

CDeviceConfigDlg::CDeviceConfigDlg(CWnd* pParent)
    : CDialog(TEMPLATE_WIZARD, pParent), m_hFont(NULL), m_nMeterRestart(0), m_nSave(0), m_nPage(PAGE_METER) {}

void CDeviceConfigDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
}

BOOL CDeviceConfigDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const int cx = GetSystemMetrics(SM_CXSCREEN);
  const int cy = GetSystemMetrics(SM_CYSCREEN);
  SetWindowPos(&CWnd::wndTopMost, 0, 0, cx, cy, SWP_SHOWWINDOW);

  m_hFont = CreateFontW(28, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
  m_nMeterRestart = 0;
  m_nSave = 1;

  if (CWnd* pPrompt = GetDlgItem(IDC_PROMPT)) pPrompt->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
  for (const WIZARD_BUTTON& b : kButtons)
    if (CWnd* pButton = GetDlgItem(b.nId)) pButton->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
  if (CWnd* pPrompt = GetDlgItem(IDC_PROMPT)) pPrompt->MoveWindow(10, 10, cx - 20, 100);

  ShowPage(PAGE_METER);
  WriteLog("%s %s\r\n", "<I>", "CDeviceConfigDlg::OnInitDialog");
  return TRUE;
}

CString CDeviceConfigDlg::MakePrompt(int nPage) const {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  CString s;
  switch (nPage) {
    case PAGE_METER:
      s.Format(_T("미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : %s"), MeterName(pConfig->GetMeterDevice()));
      break;
    case PAGE_LIGHT:
      s.Format(_T("빈차등/갓등 종류를 선택하십시오\r\n현재 선택된 빈차등/갓등 : %s"), LightName(pConfig->GetLightDevice()));
      break;
    case PAGE_RESERVATION:
      s.Format(_T("빈차등 수동예약가능 여부를 선택하십시오\r\n현재 선택된 가능 여부 : %s"),
               pConfig->IsReTryLight() ? _T("불가") : _T("가능"));
      break;
    case PAGE_REAR:
      s.Format(_T("후방 채널을 선택하십시오\r\n현재 선택된 채널 : %d"), static_cast<int>(pConfig->GetRearChannel()));
      break;
    case PAGE_TACHO:
      s.Format(_T("타코 추출 여부를 선택하십시오\r\n현재 선택된 추출여부 : %s"),
               pConfig->IsTacho() ? _T("타코추출O") : _T("타코추출X"));
      break;
    default:
      break;
  }
  return s;
}

void CDeviceConfigDlg::ShowPage(int nPage) {
  m_nPage = nPage;
  for (const WIZARD_BUTTON& b : kButtons) {
    CWnd* pButton = GetDlgItem(b.nId);
    if (pButton == NULL) continue;
    if (b.nPage != nPage) {
      pButton->ShowWindow(SW_HIDE);
      continue;
    }
    if (b.pszCaption != NULL) pButton->SetWindowText(b.pszCaption);
    pButton->MoveWindow(b.x, b.y, b.cx, b.cy);
    pButton->ShowWindow(SW_SHOW);
  }
  m_strPrompt = MakePrompt(nPage);
  UpdateData(FALSE);
}

LRESULT CDeviceConfigDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_CLOSE) {
    DestroyWindow();
    return 1;
  }
  if (message == UM_REFRESH) {
    // The main dialog asks again instead of opening a second wizard.
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    InvalidateRect(NULL, FALSE);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CDeviceConfigDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    for (const WIZARD_BUTTON& b : kButtons) {
      if (b.nId != static_cast<int>(LOWORD(wParam))) continue;
      // A page's own buttons only: the wizard never goes back.
      if (b.nPage == m_nPage) Choose(b.nId);
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDeviceConfigDlg::Choose(int nId) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  const WIZARD_BUTTON* pChoice = NULL;
  for (const WIZARD_BUTTON& b : kButtons)
    if (b.nId == nId) pChoice = &b;
  if (pChoice == NULL) return;
  WriteLog("%s %s page[%d] choice[%d]\r\n", "<I>", "CDeviceConfigDlg::OnCommand", m_nPage, nId);
  switch (m_nPage) {
    case PAGE_METER:
      pConfig->SetMeterDevice(static_cast<char>(pChoice->nValue));
      ShowPage(PAGE_LIGHT);
      break;
    case PAGE_LIGHT:
      pConfig->SetLightDevice(static_cast<char>(pChoice->nValue));
      m_nMeterRestart = 1;
      ShowPage(PAGE_RESERVATION);
      break;
    case PAGE_RESERVATION:
      pConfig->SetReTryLight(pChoice->nValue);
      m_nMeterRestart = 1;
      ShowPage(PAGE_REAR);
      break;
    case PAGE_REAR:
      pConfig->SetRearChannel(pChoice->nValue);
      ShowPage(PAGE_TACHO);
      break;
    case PAGE_TACHO: {
      pConfig->SetTacho(pChoice->nValue);
      m_nMeterRestart = 1;
      HWND hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
      if (hParent != NULL) ::SendNotifyMessageW(hParent, UM_COMMAND, UMC_REFRESH_BUSINESS, 0);
      Finish();
      break;
    }
    default:
      break;
  }
}

void CDeviceConfigDlg::Finish() {
  if (m_nSave == 1) CDeviceConfig::GetInstance()->SaveDeviceConfig();
  // The meter program reads the fitting only at its start; it is started again from outside.
  if (m_nMeterRestart == 1) CPatchList::KILL("VelkMeter");
  DestroyWindow();
}

void CDeviceConfigDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_hFont != NULL) {
    DeleteObject(m_hFont);
    m_hFont = NULL;
  }
  NotifyChildClosed();
}
