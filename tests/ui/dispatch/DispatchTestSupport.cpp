/*
 * Gives the dispatch screen tests a parent window, a device folder with images, sounds and a font,
 * and helpers that touch the screen, move the clock and read pixels. The parent lives on its own
 * thread, so a screen on the test thread can send it messages and get answers; what it receives is
 * kept under a lock, together with the count of sounds played before. Take and Sounds hand these
 * records to the test. SetUp writes the files before the UI data loads them, and TearDown removes
 * the windows before the parent and the data.
 */
#include "DispatchTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "ImageSet.h"
#include "SoundSet.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

// Both lie above WM_APP, outside the range that Proc records, so the helper's own traffic never
// shows up among the received messages.
const UINT WM_SETTLE = WM_APP + 1;
const UINT WM_STOP = WM_APP + 2;
const char kFontHost[] = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// A COLORREF keeps red in its lowest byte; this puts red on top. RGB(255, 138, 0) is 0x008AFF and
// becomes 0xFF8A00.
uint32_t Rgb(COLORREF c) {
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

const char* KindName(Kind k) { return k == Kind::kSent ? "sent" : k == Kind::kNotified ? "notified" : "posted"; }

// The navigation map the floating windows sit on: a plain dark screen under every topmost window.
LRESULT CALLBACK MapProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the window as painted. Without it WM_PAINT would keep coming and Pump
    // would not finish.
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

// The sound count and the text are left out, so a record can be compared with one made by Sent or
// Posted.
bool operator==(const Received& a, const Received& b) {
  return a.message == b.message && a.kind == b.kind && a.wParam == b.wParam && a.lParam == b.lParam;
}

std::ostream& operator<<(std::ostream& os, const Received& r) {
  return os << "{" << r.message << " " << KindName(r.kind) << " " << r.wParam << " " << r.lParam << "}";
}

Received Sent(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kSent, wParam, lParam, 0, {}}; }
Received Posted(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kPosted, wParam, lParam, 0, {}}; }

// The largest difference in one channel, not the sum: 0x101010 and 0x131812 differ by 3, 8 and 2,
// which gives 8.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0}) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
  return d;
}

StandInParent::StandInParent() {
  m_hReady = CreateEventW(NULL, FALSE, FALSE, NULL);
  m_hSettled = CreateEventW(NULL, FALSE, FALSE, NULL);
  m_hThread = CreateThread(NULL, 0, Thread, this, 0, NULL);
  // The window is made on the new thread, so its handle can be read only after this wait.
  WaitForSingleObject(m_hReady, INFINITE);
  m_wnd.Attach(m_hWnd);
}

StandInParent::~StandInParent() {
  // Lets go of the handle first, because the window belongs to the other thread and only that
  // thread can destroy it.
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
  wc.lpszClassName = u"StandInParent";
  RegisterClassW(&wc);
  self->m_hWnd = CreateWindowExW(0, u"StandInParent", u"Velkaris", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  // Messages that arrive during creation find no pointer yet, and Proc leaves them to the default
  // handler. The ready event comes after this, so the test's messages are recorded from the first.
  SetWindowLongPtrW(self->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  SetEvent(self->m_hReady);
  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

void StandInParent::DrainSounds() {
  for (auto& s : platform::test::TakePlayedSounds()) m_sounds.push_back(std::move(s));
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
    // Tells how the message now being handled arrived; with neither flag set it was posted.
    const DWORD flags = InSendMessageEx(NULL);
    Received r{message, (flags & ISMEX_NOTIFY) ? Kind::kNotified : (flags & ISMEX_SEND) ? Kind::kSent : Kind::kPosted,
               wParam, lParam, 0, {}};
    if (message == 3036 && wParam == 45 && lParam != 0)
      r.text = reinterpret_cast<const char*>(lParam);
    // Sounds are collected before they are counted, so soundsBefore covers those played up to this
    // message.
    std::lock_guard<std::mutex> g(self->m_lock);
    self->DrainSounds();
    r.soundsBefore = self->m_sounds.size();
    self->m_received.push_back(r);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

// The posted message queues behind those already posted, so once it is answered they have all been
// recorded.
void StandInParent::Settle() {
  PostMessageW(m_hWnd, WM_SETTLE, 0, 0);
  WaitForSingleObject(m_hSettled, INFINITE);
}

std::vector<Received> StandInParent::Take(bool withCloseNotices) {
  Settle();
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<Received> out;
  for (const Received& r : m_received)
    if (withCloseNotices || !(r.message == 3036 && r.wParam == 37)) out.push_back(r);
  // Close notices that were filtered out are dropped here as well, so a later Take does not return
  // them.
  m_received.clear();
  return out;
}

std::vector<platform::test::PlayedSound> StandInParent::Sounds() {
  std::lock_guard<std::mutex> g(m_lock);
  DrainSounds();
  // Returns a copy of the whole list and clears nothing, so the soundsBefore counts still fit it.
  return m_sounds;
}

void DispatchScreenTest::SetUp() {
  DeviceTest::SetUp();
  UseManualClockAtUtc(2024, 5, 1, 3);  // 12:00 in Korea
  // Two threads wait on each other here: only the test moves the clock.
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
  g_pUIData = new CUIData();
  // The loader must be done before a screen asks for its images.
  g_pUIData->WaitForLoader();
  m_parent = std::make_unique<StandInParent>();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MapProc;
  wc.lpszClassName = u"MapStandIn";
  RegisterClassW(&wc);
  m_hMap = CreateWindowExW(0, u"MapStandIn", u"Map", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
  Pump();
  // Drops sounds from the set-up, so that a test starts with none.
  platform::test::TakePlayedSounds();
}

void DispatchScreenTest::TearDown() {
  // The screens of a test are gone with its fixture's members; what is left are windows the
  // test let stand, destroyed here before their parent goes.
  for (const auto& w : platform::TopLevelWindows(true))
    if (w.hwnd != m_parent->Hwnd() && w.hwnd != m_hMap) DestroyWindow(w.hwnd);
  DestroyWindow(m_hMap);
  Pump();
  m_parent.reset();
  delete g_pUIData;
  g_pUIData = NULL;
  CoUninitialize();
  DeviceTest::TearDown();
}

void DispatchScreenTest::Pump() {
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void DispatchScreenTest::Run(DWORD ms) {
  Pump();
  // Small steps with a pump after each let timers be handled near their due time. Run(250) moves
  // 100, 100 and 50.
  for (DWORD done = 0; done < ms; done += 100) {
    platform::test::AdvanceClock(std::min<DWORD>(100, ms - done));
    Pump();
  }
}

void DispatchScreenTest::Touch(platform::test::Mouse kind, int x, int y) {
  platform::test::InjectMouse(kind, x, y);
  Pump();
}

void DispatchScreenTest::Tap(int x, int y) {
  Touch(platform::test::Mouse::kDown, x, y);
  Touch(platform::test::Mouse::kUp, x, y);
}

uint32_t DispatchScreenTest::ScreenAt(int x, int y) {
  // Pending paints must run before the screen is composed, or old pixels would be read.
  Pump();
  platform::ComposeScreen();
  HDC hdc = GetDC(NULL);
  COLORREF c = GetPixel(hdc, x, y);
  ReleaseDC(NULL, hdc);
  return Rgb(c);
}

// The right and bottom edges are not counted, and the tolerance applies to each channel.
int DispatchScreenTest::CountNear(const Box& b, uint32_t colour, int tolerance) {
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

int DispatchScreenTest::InkIn(const Box& b, uint32_t colour) { return CountNear(b, colour, 40); }

void DispatchScreenTest::SavePng(const std::string& name) {
  Pump();
  const std::string dir = std::string(VELK_DISPATCH_OUTPUT_DIR) + "/screens";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(platform::SaveScreenPng(dir + "/" + name + ".png")) << name;
}

CRect DispatchScreenTest::WindowRect(const CWnd& w) {
  CRect r;
  w.GetWindowRect(&r);
  return r;
}

// The first visible window in the list decides; hidden ones are passed over, and with none visible
// the answer is false.
bool DispatchScreenTest::IsFront(const CWnd& w) {
  for (const auto& t : platform::TopLevelWindows(true))
    if (t.visible) return t.hwnd == w.GetSafeHwnd();
  return false;
}

}  // namespace velk::test
