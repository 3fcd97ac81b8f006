// What the dispatch screens' tests share: a device with the default image and sound sets and the
// Korean face, the image cache, the manual clock, and a stand-in main window on a thread of its
// own that records every message the screens send or post it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CUIData.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

enum class Kind { kSent, kNotified, kPosted };

struct Received {
  UINT message;
  Kind kind;
  WPARAM wParam;
  LPARAM lParam;
  size_t soundsBefore;  // sounds the process had played when the message arrived
  std::string text;     // the CP949 text lParam points to, for the messages that carry one
};
bool operator==(const Received& a, const Received& b);
std::ostream& operator<<(std::ostream& os, const Received& r);

// An expected message: what the parent must see, in order.
Received Sent(UINT message, WPARAM wParam, LPARAM lParam);
Received Posted(UINT message, WPARAM wParam, LPARAM lParam);

// The main window's stand-in, titled "Velkaris" (so the close notices reach it too). Its thread
// tells sent from posted by InSendMessageEx.
class StandInParent {
 public:
  StandInParent();
  ~StandInParent();
  StandInParent(const StandInParent&) = delete;
  StandInParent& operator=(const StandInParent&) = delete;

  CWnd* Wnd() { return &m_wnd; }
  HWND Hwnd() const { return m_hWnd; }
  // Returns once everything posted to the parent so far has been handled.
  void Settle();
  // The messages since the last call, close notices left out unless asked for.
  std::vector<Received> Take(bool withCloseNotices = false);
  // Every sound the process played since the start, oldest first.
  std::vector<platform::test::PlayedSound> Sounds();

 private:
  static DWORD WINAPI Thread(LPVOID pParam);
  static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  void DrainSounds();

  HANDLE m_hThread = NULL;
  HANDLE m_hReady = NULL;
  HANDLE m_hSettled = NULL;
  HWND m_hWnd = NULL;
  CWnd m_wnd;
  std::mutex m_lock;
  std::vector<Received> m_received;
  std::vector<platform::test::PlayedSound> m_sounds;
};

// Colours of the default image set (0x00RRGGBB).
constexpr uint32_t kBackdrop = 0x2E3A4A;  // full-screen backgrounds
constexpr uint32_t kPanel = 0xC8D3DF;     // pictures that are not full-screen
constexpr uint32_t kButton = 0x4F8A8B;    // a button at rest
constexpr uint32_t kPressed = 0xF0A040;   // a pressed button
constexpr uint32_t kMap = 0x181818;    // the map stand-in under the screens
constexpr int kJpegTolerance = 12;
int Distance(uint32_t a, uint32_t b);

struct Box {
  int left, top, right, bottom;
};

class DispatchScreenTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the screen under the stand-in parent and lets it paint.
  template <typename T, typename... A>
  T& Open(std::unique_ptr<T>& slot, UINT id, A... args) {
    slot = std::make_unique<T>(args..., m_parent->Wnd());
    EXPECT_TRUE(slot->Create(id, m_parent->Wnd()));
    Pump();
    return *slot;
  }
  // Dispatches what the test thread's queue holds (timers, paints, touches).
  void Pump();
  // Moves the clock in 100-ms steps, dispatching after each, so that every timer tick is seen.
  void Run(DWORD ms);
  void Touch(platform::test::Mouse kind, int x, int y);
  void Tap(int x, int y);
  // The composed screen's pixel, 0x00RRGGBB.
  uint32_t ScreenAt(int x, int y);
  bool ColourAt(int x, int y, uint32_t colour) { return Distance(ScreenAt(x, y), colour) <= kJpegTolerance; }
  // Pixels of the composed screen in the box that are near `colour` (within tolerance).
  int CountNear(const Box& b, uint32_t colour, int tolerance);
  // Text ink: pixels in the box within 40 of the text's colour (the set's pictures are further).
  int InkIn(const Box& b, uint32_t colour);
  // Writes the screen as <test output folder>/<name>.png.
  void SavePng(const std::string& name);
  // The window's place on the screen.
  CRect WindowRect(const CWnd& w);
  bool IsFront(const CWnd& w);

  std::unique_ptr<StandInParent> m_parent;
  HWND m_hMap = NULL;  // the map under the screens
};

}  // namespace velk::test
