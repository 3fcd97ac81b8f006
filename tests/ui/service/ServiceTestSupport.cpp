#include "ServiceTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "ImageSet.h"
#include "SoundSet.h"
#include "UserMessages.h"
#include "ui/kit/KitTestSupport.h"

namespace velk::test {
namespace {

const UINT WM_SETTLE = WM_APP + 1;
const UINT WM_STOP = WM_APP + 2;
const char kFontHost[] = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";

const char* KindName(Kind k) { return k == Kind::kSent ? "sent" : k == Kind::kNotified ? "notified" : "posted"; }

uint32_t Rgb(COLORREF c) {
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The map the screens open over.
LRESULT CALLBACK MapProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(24, 24, 24));
    RECT rc{0, 0, 800, 480};
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hWnd, &ps);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace

bool operator==(const Received& a, const Received& b) {
  return a.message == b.message && a.kind == b.kind && a.wParam == b.wParam && a.lParam == b.lParam;
}

std::ostream& operator<<(std::ostream& os, const Received& r) {
  return os << "{" << r.message << " " << KindName(r.kind) << " " << r.wParam << " " << r.lParam << "}";
}

Received Sent(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kSent, wParam, lParam}; }
Received Notified(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kNotified, wParam, lParam}; }
Received Posted(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kPosted, wParam, lParam}; }

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0})
    d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
  return d;
}

StandInParent::StandInParent() {
  m_hReady = CreateEventW(NULL, FALSE, FALSE, NULL);
  m_hSettled = CreateEventW(NULL, FALSE, FALSE, NULL);
  m_hThread = CreateThread(NULL, 0, Thread, this, 0, NULL);
  WaitForSingleObject(m_hReady, INFINITE);
  m_wnd.Attach(m_hWnd);
}

StandInParent::~StandInParent() {
  m_wnd.Detach();
  PostMessageW(m_hWnd, WM_STOP, 0, 0);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  CloseHandle(m_hReady);
  CloseHandle(m_hSettled);
}

DWORD WINAPI StandInParent::Thread(LPVOID pParam) {
  auto* self = static_cast<StandInParent*>(pParam);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"ServiceStandInParent";
  RegisterClassW(&wc);
  self->m_hWnd =
      CreateWindowExW(0, u"ServiceStandInParent", u"Velkaris", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  SetWindowLongPtrW(self->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  SetEvent(self->m_hReady);
  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

void StandInParent::DrainSounds() {
  for (const auto& s : platform::test::TakePlayedSounds())
    if (s.path == kClick) ++m_nClicks;
}

LRESULT CALLBACK StandInParent::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<StandInParent*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
  if (message == WM_SETTLE) {
    SetEvent(self->m_hSettled);
    return 0;
  }
  if (message == WM_STOP) {
    DestroyWindow(hWnd);
    PostQuitMessage(0);
    return 0;
  }
  if (message >= WM_USER && message < WM_APP) {
    const DWORD flags = InSendMessageEx(NULL);
    Received r{message, (flags & ISMEX_NOTIFY) ? Kind::kNotified : (flags & ISMEX_SEND) ? Kind::kSent : Kind::kPosted,
               wParam, lParam};
    {
      std::lock_guard<std::mutex> g(self->m_lock);
      self->DrainSounds();
      r.soundsBefore = self->m_nClicks;
      self->m_received.push_back(r);
    }
    if (self->m_onMessage) self->m_onMessage(r);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

std::vector<Received> StandInParent::Take() {
  PostMessageW(m_hWnd, WM_SETTLE, 0, 0);
  WaitForSingleObject(m_hSettled, INFINITE);
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<Received> out;
  for (const Received& r : m_received)
    if (!(r.message == 3036 && r.wParam == 37)) out.push_back(r);
  m_received.clear();
  return out;
}

size_t StandInParent::Clicks() {
  std::lock_guard<std::mutex> g(m_lock);
  DrainSounds();
  return m_nClicks;
}

CPopupStandIn::CPopupStandIn(int nType, const CString& strText, const CString& strTime, CWnd* pParent)
    : CDialog(nType < 0 ? WAIT_MSG_DLG_TEMPLATE : MSG_DLG_TEMPLATE, pParent),
      m_nType(nType),
      m_strText(strText),
      m_strTime(strTime),
      m_strPendingText(strText) {}

BOOL CPopupStandIn::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
  SetWindowPos(&CWnd::wndTopMost, 61, 62, 678, 356, SWP_SHOWWINDOW);
  return TRUE;
}

LRESULT CPopupStandIn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_CLOSE) {
    DestroyWindow();
    return 1;
  }
  if (message == UM_REFRESH) {
    ++m_nRefreshes;
    m_strText = m_strPendingText;
    InvalidateRect(NULL, FALSE);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CPopupStandIn::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  RECT rc{0, 0, 678, 356};
  HBRUSH brush = CreateSolidBrush(RGB(90, 90, 110));
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
  HFONT font = CreateFontW(30, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(255, 255, 255));
  RECT rcText{40, 60, 638, 300};
  DrawTextW(hdc, m_strText, -1, &rcText, DT_CENTER | DT_WORDBREAK);
  SelectObject(hdc, old);
  DeleteObject(font);
}

CDialog* StandInPopups::NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) {
  if (m_bRefuse) return NULL;
  ++m_nMade;
  m_texts.push_back(strText.GetString());
  return new CPopupStandIn(nType, strText, strTime, pParent);
}

CDialog* StandInPopups::NewWaitMsgDlg(const CString& strText, CWnd* pParent) {
  if (m_bRefuse) return NULL;
  ++m_nMade;
  m_texts.push_back(strText.GetString());
  return new CPopupStandIn(-1, strText, CString(), pParent);
}

void StandInPopups::SetWaitMsg(CDialog* pPopup, const CString& strText) {
  m_texts.push_back(strText.GetString());
  static_cast<CPopupStandIn*>(pPopup)->m_strPendingText = strText;
}

void ServiceScreenTest::SetUp() {
  DeviceTest::SetUp();
  UseManualClockAtUtc(2024, 5, 1, 3, 100000);  // 12:00 in Korea
  // The parent's thread and the screen's wait on each other: only the test moves the clock.
  platform::test::SetClockAutoJump(false);
  MakeHostDir("\\ResidentFlash\\Velkaris\\image");
  MakeHostDir("\\ResidentFlash\\Velkaris\\sound");
  ASSERT_GT(velk::imageset::WriteImageSet(HostPath("\\ResidentFlash\\Velkaris\\image")), 0);
  ASSERT_GT(velk::soundset::WriteSoundSet(HostPath("\\ResidentFlash\\Velkaris\\sound")), 0);
  std::ifstream font(kFontHost, std::ios::binary);
  ASSERT_TRUE(font) << "fonts-nanum is not installed";
  WriteHostFile("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf",
                std::string((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>()));
  ASSERT_NE(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf"), 0);
  m_parent = std::make_unique<StandInParent>();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MapProc;
  wc.lpszClassName = u"ServiceMap";
  RegisterClassW(&wc);
  m_hMap = CreateWindowExW(0, u"ServiceMap", u"Map", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
  SetServicePopupMaker(&m_popups);
  Pump();
  platform::test::TakePlayedSounds();
}

void ServiceScreenTest::TearDown() {
  for (const auto& w : platform::TopLevelWindows(true))
    if (w.hwnd != m_parent->Hwnd() && w.hwnd != m_hMap) DestroyWindow(w.hwnd);
  DestroyWindow(m_hMap);
  Pump();
  m_parent.reset();
  SetServicePopupMaker(NULL);
  delete g_pUIData;
  g_pUIData = NULL;
  CoUninitialize();
  DeviceTest::TearDown();
}

void ServiceScreenTest::LoadImages() {
  if (g_pUIData != NULL) return;
  g_pUIData = new CUIData();
  g_pUIData->WaitForLoader();
}

void ServiceScreenTest::Paint(const std::string& file, uint32_t colour) {
  const COLORREF c = RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
  WriteHostFile("\\ResidentFlash\\Velkaris\\image\\" + file, SplitBmp(4, 4, c, c));
}

void ServiceScreenTest::Pump() {
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void ServiceScreenTest::Touch(platform::test::Mouse kind, int x, int y) {
  platform::test::InjectMouse(kind, x, y);
  Pump();
}

void ServiceScreenTest::Tap(int x, int y) {
  Touch(platform::test::Mouse::kDown, x, y);
  Touch(platform::test::Mouse::kUp, x, y);
}

void ServiceScreenTest::Press(int xDown, int yDown, int xUp, int yUp) {
  Touch(platform::test::Mouse::kDown, xDown, yDown);
  Touch(platform::test::Mouse::kUp, xUp, yUp);
}

void ServiceScreenTest::Run(DWORD ms) {
  Pump();
  for (DWORD done = 0; done < ms; done += 100) {
    platform::test::AdvanceClock(std::min<DWORD>(100, ms - done));
    Pump();
  }
}

bool ServiceScreenTest::PumpUntil(const std::function<bool()>& pred) {
  for (int i = 0; i < 200; ++i) {
    Pump();
    if (pred()) return true;
    platform::test::WaitForOtherThreadsBlocked(2000);
  }
  Pump();
  return pred();
}

uint32_t ServiceScreenTest::ScreenAt(int x, int y) {
  Pump();
  platform::ComposeScreen();
  HDC hdc = GetDC(NULL);
  COLORREF c = GetPixel(hdc, x, y);
  ReleaseDC(NULL, hdc);
  return Rgb(c);
}

int ServiceScreenTest::CountNear(const Box& b, uint32_t colour, int tolerance) {
  Pump();
  platform::ComposeScreen();
  HDC hdc = GetDC(NULL);
  int n = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x)
      if (Distance(Rgb(GetPixel(hdc, x, y)), colour) <= tolerance) ++n;
  ReleaseDC(NULL, hdc);
  return n;
}

void ServiceScreenTest::SavePng(const std::string& name) {
  Pump();
  platform::ComposeScreen();
  std::filesystem::create_directories(VELK_SERVICE_OUTPUT_DIR);
  ASSERT_TRUE(platform::SaveScreenPng(std::string(VELK_SERVICE_OUTPUT_DIR) + "/" + name + ".png"));
}

}  // namespace velk::test
