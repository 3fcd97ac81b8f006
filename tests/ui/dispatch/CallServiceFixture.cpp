#include "CallServiceFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CUIData.h"
#include "ImageSet.h"
#include "SoundSet.h"
#include "UserMessages.h"
#include "ui/kit/KitTestSupport.h"

namespace velk::test {
namespace {

const UINT kSyncMessage = WM_APP + 1;
const UINT kQuitMessage = WM_APP + 2;
RecordingParent* g_parent = nullptr;

const char* MessageName(UINT msg) {
  switch (msg) {
    case 3036: return "UM_COMMAND";
    case 3040: return "UM_WAIT_AREA";
    case 3038: return "UM_MODEM_CMD";
    default: return "?";
  }
}

int SoundNumber(const std::u16string& path) {
  const size_t at = path.rfind(u"call_");
  if (path.empty() || at == std::u16string::npos) return -1;
  return std::atoi(std::string(path.begin() + at + 5, path.end()).c_str());
}

// A canvas of one colour.
class Canvas : public KitCanvas {
 public:
  Canvas(int w, int h, COLORREF fill = RGB(0, 0, 0)) : KitCanvas(w, h) {
    HBRUSH brush = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc(), &r, brush);
    DeleteObject(brush);
  }
};

// Within the few steps a glyph's nearly covered edge pixel takes from what lies under it.
bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
             std::abs(GetBValue(a) - GetBValue(b)) <=
         12;
}

HFONT ScreenFont(int height) {
  return CreateFontW(height, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
}

}  // namespace

std::string Describe(const std::vector<ParentEvent>& events) {
  std::ostringstream s;
  for (const ParentEvent& e : events) {
    if (e.kind == 'S')
      s << " sound " << static_cast<int>(e.msg) << ";";
    else
      s << " " << (e.kind == 'W' ? "sent " : e.kind == 'P' ? "posted " : "notified ") << MessageName(e.msg) << "("
        << e.wParam << ", " << e.lParam << ");";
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
  if (msg == 3036 || msg == 3040 || msg == 3038) {
    const DWORD how = InSendMessageEx(NULL);
    const char kind = (how & ISMEX_NOTIFY) ? 'N' : (how & ISMEX_SEND) ? 'W' : 'P';
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->DrainSoundsLocked();
    self->m_events.push_back({kind, msg, w, l});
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

void CallServiceTest::SetUp() {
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

void CallServiceTest::TearDown() {
  m_screen.reset();
  Pump();
  m_parent.Stop();
  m_parentWnd.reset();
  delete g_pUIData;
  g_pUIData = NULL;
  CoUninitialize();
  DeviceTest::TearDown();
}

CCallServiceInfo CallServiceTest::Info(const CallSetup& s) const {
  CCallServiceInfo info;
  info.m_dwLoginTick = s.loginAgoMs ? GetTickCount() - s.loginAgoMs : 0;
  info.m_nBoardingSuccess = s.successes;
  info.m_nBoardingFail = s.failures;
  info.m_nAnnounce = s.announce;
  info.m_strLoginTime = s.loginTime;
  info.m_nVoiceCall = s.voiceCall;
  return info;
}

CCallServiceDlg& CallServiceTest::Open(const CallSetup& s) {
  m_screen.reset();
  m_screen = std::make_unique<CCallServiceDlg>(Info(s), s.mode, s.start, s.dest, s.phone, s.reserve, s.memo, s.fee,
                                               m_parentWnd.get());
  EXPECT_TRUE(m_screen->Create(CCallServiceDlg::IDD, m_parentWnd.get()));
  Pump();
  return *m_screen;
}

void CallServiceTest::Update(const CallSetup& s) {
  m_screen->SetCallService(Info(s), s.mode, s.start, s.dest, s.phone, s.reserve, s.memo, s.fee);
  m_screen->SendMessage(UM_REFRESH, 0, 0);
  Pump();
}

void CallServiceTest::Pump() {
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void CallServiceTest::Touch(platform::test::Mouse kind, int x, int y) {
  platform::test::InjectMouse(kind, x, y);
  Pump();
}

void CallServiceTest::Tap(int x, int y) {
  Touch(platform::test::Mouse::kDown, x, y);
  Touch(platform::test::Mouse::kUp, x, y);
}

void CallServiceTest::Advance(DWORD ms) {
  // Step by step, so that every timer due on the way is handled at its instant.
  for (DWORD done = 0; done < ms;) {
    const DWORD step = ms - done < 100 ? ms - done : 100;
    platform::test::AdvanceClock(step);
    Pump();
    done += step;
  }
}

CallServiceTest::Shot CallServiceTest::Screen() {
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

void CallServiceTest::Keep(const std::string& name) {
  const char* env = std::getenv("TEST_OUTPUT_DIR");
  const std::string dir = env && *env ? env : VELK_SCREEN_OUTPUT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  Pump();
  EXPECT_TRUE(platform::SaveScreenPng(dir + "/" + name + ".png")) << dir;
}

int CallServiceTest::ImageMismatch(const Shot& shot, const char16_t* file, RECT rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  Canvas canvas(w, h);
  IImagingFactory* factory = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  if (!factory) return 1000;
  CString path;
  path.Format(u"%s\\%s", u"\\ResidentFlash\\Velkaris\\image", file);
  IImage* image = nullptr;
  EXPECT_EQ(factory->CreateImageFromFile(path.GetString(), &image), S_OK) << std::string(path.GetLength(), '?');
  if (image) {
    RECT dst{0, 0, w, h};
    image->Draw(canvas.dc(), &dst, NULL);
    image->Release();
  }
  factory->Release();
  long bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF a = shot.At(rc.left + x, rc.top + y), b = GetPixel(canvas.dc(), x, y);
      int d = std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
              std::abs(GetBValue(a) - GetBValue(b));
      if (d > 24) ++bad;
    }
  return static_cast<int>(bad * 1000 / (static_cast<long>(w) * h));
}

int CallServiceTest::InkMismatch(const Shot& shot, const std::vector<TextLine>& lines, int fontHeight,
                                 COLORREF colour, UINT format, RECT area, COLORREF under) {
  Canvas canvas(800, 480, under);
  HFONT font = ScreenFont(fontHeight);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), colour);
  for (const TextLine& line : lines) {
    RECT r = line.rc;
    DrawTextW(canvas.dc(), line.text.c_str(), -1, &r, format);
  }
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

std::vector<CallServiceTest::TextLine> CallServiceTest::WrapLines(const std::u16string& text, int fontHeight, int x,
                                                                   int y, int width, int lineHeight, int rows) {
  Canvas canvas(8, 8);
  HFONT font = ScreenFont(fontHeight);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  std::vector<TextLine> lines;
  size_t pos = 0;
  while (pos < text.size() && static_cast<int>(lines.size()) < rows) {
    size_t n = 1;
    while (pos + n < text.size()) {
      SIZE size{};
      GetTextExtentPoint32W(canvas.dc(), text.c_str() + pos, static_cast<int>(n + 1), &size);
      if (size.cx > width) break;
      ++n;
    }
    const int top = y + static_cast<int>(lines.size()) * lineHeight;
    lines.push_back({text.substr(pos, n), RECT{x, top, x + width, top + lineHeight}});
    pos += n;
  }
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  return lines;
}

int CallServiceTest::CountColour(const Shot& shot, COLORREF colour, RECT rc) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) n += shot.At(x, y) == colour;
  return n;
}

}  // namespace velk::test
