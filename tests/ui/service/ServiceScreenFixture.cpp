#include "ServiceScreenFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CUIData.h"
#include "ImageSet.h"
#include "SoundSet.h"
#include "ui/kit/KitTestSupport.h"

namespace velk::test {
namespace {

const UINT kSyncMessage = WM_APP + 1;
const UINT kQuitMessage = WM_APP + 2;
RecordingParent* g_parent = nullptr;

int SoundNumber(const std::u16string& path) {
  const size_t at = path.rfind(u"call_");
  if (path.empty() || at == std::u16string::npos) return -1;
  return std::atoi(std::string(path.begin() + at + 5, path.end()).c_str());
}

bool Near(COLORREF a, COLORREF b, int tolerance = 12) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
             std::abs(GetBValue(a) - GetBValue(b)) <=
         tolerance;
}

class Canvas : public KitCanvas {
 public:
  Canvas(int w, int h, COLORREF fill) : KitCanvas(w, h) {
    HBRUSH brush = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc(), &r, brush);
    DeleteObject(brush);
  }
};

}  // namespace

std::string Describe(const std::vector<ParentEvent>& events) {
  std::ostringstream s;
  for (const ParentEvent& e : events) {
    if (e.kind == 'S')
      s << " sound " << e.msg << ";";
    else
      s << " " << (e.kind == 'W' ? "sent " : e.kind == 'P' ? "posted " : "notified ") << e.msg << "(" << e.wParam
        << ", " << e.lParam << ");";
  }
  return events.empty() ? " (nothing)" : s.str();
}

void RecordingParent::Start() {
  g_parent = this;
  m_hThread = CreateThread(NULL, 0, Thread, this, 0, NULL);
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_ready; });
}

void RecordingParent::Stop() {
  if (m_hThread == NULL) return;
  PostMessageW(m_hwnd, kQuitMessage, 0, 0);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = NULL;
  g_parent = nullptr;
}

void RecordingParent::ReplyWith(UINT msg, HWND target, UINT replyMsg, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replyTo = target;
  m_replyOn = msg;
  m_replyMsg = replyMsg;
  m_replyW = w;
  m_replyL = l;
}

DWORD WINAPI RecordingParent::Thread(LPVOID p) {
  auto* self = static_cast<RecordingParent*>(p);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"StandInMain";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"StandInMain", u"Velkaris", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  {
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_hwnd = h;
    self->m_ready = true;
  }
  self->m_cv.notify_all();
  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

void RecordingParent::DrainSoundsLocked() {
  for (const auto& s : platform::test::TakePlayedSounds()) m_events.push_back(Sound(SoundNumber(s.path)));
}

LRESULT CALLBACK RecordingParent::Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  RecordingParent* self = g_parent;
  if (msg == kQuitMessage) {
    DestroyWindow(h);
    PostQuitMessage(0);
    return 0;
  }
  if (msg == kSyncMessage) {
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_synced = true;
    }
    self->m_cv.notify_all();
    return 0;
  }
  if (msg >= WM_USER) {
    const DWORD how = InSendMessageEx(NULL);
    const char kind = (how & ISMEX_NOTIFY) ? 'N' : (how & ISMEX_SEND) ? 'W' : 'P';
    UINT reply = 0;
    HWND target = NULL;
    WPARAM rw = 0;
    LPARAM rl = 0;
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->DrainSoundsLocked();
      self->m_events.push_back({kind, msg, w, l});
      if (self->m_replyOn == msg) {
        reply = self->m_replyMsg;
        target = self->m_replyTo;
        rw = self->m_replyW;
        rl = self->m_replyL;
        self->m_replyOn = 0;
      }
    }
    // Answers the screen before its send returns, as the main dialog does with UM_RESULT.
    if (reply != 0) SendMessageW(target, reply, rw, rl);
    return 1;
  }
  return DefWindowProcW(h, msg, w, l);
}

std::vector<ParentEvent> RecordingParent::Take() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_synced = false;
  }
  PostMessageW(m_hwnd, kSyncMessage, 0, 0);
  std::unique_lock<std::mutex> lock(m_mutex);
  EXPECT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_synced; })) << "parent hung";
  DrainSoundsLocked();
  std::vector<ParentEvent> out;
  out.swap(m_events);
  return out;
}

void ServiceScreenTest::SetUp() {
  DeviceTest::SetUp();
  UseManualClockAtUtc(2024, 5, 1, 3, kStartTick);
  // Two threads wait on each other here; the clock moves only when a test moves it.
  platform::test::SetClockAutoJump(false);
  MakeHostDir("\\ResidentFlash\\Velkaris\\image");
  MakeHostDir("\\ResidentFlash\\Velkaris\\sound");
  ASSERT_GT(velk::imageset::WriteImageSet(HostPath("\\ResidentFlash\\Velkaris\\image")), 0);
  ASSERT_GT(velk::soundset::WriteSoundSet(HostPath("\\ResidentFlash\\Velkaris\\sound")), 0);
  std::ifstream font("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", std::ios::binary);
  ASSERT_TRUE(font) << "fonts-nanum is needed";
  WriteHostFile("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf",
                std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
  ASSERT_GT(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf"), 0);
  g_pUIData = new CUIData();
  g_pUIData->WaitForLoader();
  m_parent.Start();
  m_parentWnd = std::make_unique<CWnd>(m_parent.Hwnd());
  platform::test::TakePlayedSounds();
}

void ServiceScreenTest::TearDown() {
  m_screen.reset();
  Pump();
  m_parent.Stop();
  m_parentWnd.reset();
  delete g_pUIData;
  g_pUIData = NULL;
  CoUninitialize();
  DeviceTest::TearDown();
}

LRESULT ServiceScreenTest::SendToScreen(UINT msg, WPARAM w, LPARAM l) {
  LRESULT r = m_screen->SendMessage(msg, w, l);
  Pump();
  return r;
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

void ServiceScreenTest::Advance(DWORD ms) {
  // Step by step, so that every timer due on the way is handled at its instant.
  for (DWORD done = 0; done < ms;) {
    const DWORD step = ms - done < 100 ? ms - done : 100;
    platform::test::AdvanceClock(step);
    Pump();
    done += step;
  }
}

ServiceScreenTest::Shot ServiceScreenTest::Screen() {
  Pump();
  platform::ComposeScreen();
  Shot shot;
  shot.px.resize(800 * 480);
  HDC hdc = GetDC(NULL);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) shot.px[static_cast<size_t>(y) * 800 + x] = GetPixel(hdc, x, y);
  ReleaseDC(NULL, hdc);
  return shot;
}

void ServiceScreenTest::Keep(const std::string& name) {
  const char* env = std::getenv("TEST_OUTPUT_DIR");
  const std::string dir = env && *env ? env : VELK_SCREEN_OUTPUT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  Pump();
  platform::ComposeScreen();
  EXPECT_TRUE(platform::SaveScreenPng(dir + "/" + name + ".png")) << dir;
}

int ServiceScreenTest::ImageMismatch(const Shot& shot, const char16_t* file, RECT rc, RECT area) {
  CString path;
  path.Format(u"%s\\%s", u"\\ResidentFlash\\Velkaris\\image", file);
  return ImageMismatchAt(shot, path.GetString(), rc, area);
}

int ServiceScreenTest::ImageMismatchAt(const Shot& shot, const char16_t* devicePath, RECT rc, RECT area) {
  if (area.right <= area.left) area = rc;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  Canvas canvas(w, h, RGB(0, 0, 0));
  IImagingFactory* factory = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  if (!factory) return 1000;
  IImage* image = nullptr;
  EXPECT_EQ(factory->CreateImageFromFile(devicePath, &image), S_OK);
  if (image) {
    RECT dst{0, 0, w, h};
    image->Draw(canvas.dc(), &dst, NULL);
    image->Release();
  }
  factory->Release();
  long bad = 0, all = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      ++all;
      if (!Near(shot.At(x, y), GetPixel(canvas.dc(), x - rc.left, y - rc.top), 24)) ++bad;
    }
  return all == 0 ? 1000 : static_cast<int>(bad * 1000 / all);
}

int ServiceScreenTest::InkMismatch(const Shot& shot, const std::u16string& text, RECT rc, int fontHeight,
                                   COLORREF colour, UINT format, RECT area, COLORREF under) {
  Canvas canvas(800, 480, under);
  HFONT font = CreateFontW(fontHeight, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                           u"나눔고딕");
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), colour);
  DrawTextW(canvas.dc(), text.c_str(), -1, &rc, format);
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  int bad = 0, ink = 0;
  for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, 480); ++y)
    for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, 800); ++x) {
      const bool want = Near(GetPixel(canvas.dc(), x, y), colour);
      const bool got = Near(shot.At(x, y), colour);
      ink += want;
      bad += want != got;
    }
  return ink == 0 ? -1 : static_cast<int>(static_cast<long>(bad) * 1000 / ink);
}

int ServiceScreenTest::CountNear(const Shot& shot, COLORREF colour, RECT rc) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) n += Near(shot.At(x, y), colour);
  return n;
}

}  // namespace velk::test
