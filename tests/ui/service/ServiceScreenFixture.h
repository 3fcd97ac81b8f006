// The service screens on their own: the default image set, prompts and Korean font in a fresh
// device, the manual clock, and a stand-in main dialog ("Velkaris") on a thread of its own that
// records every private message it gets (WM_USER and above, registered ones too), how it came
// (sent or posted: InSendMessageEx) and the sounds played before it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

// kind: 'W' sent (the sender waited), 'P' posted, 'N' notified, 'S' a sound (msg: its number).
struct ParentEvent {
  char kind;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const ParentEvent& o) const {
    return kind == o.kind && msg == o.msg && wParam == o.wParam && lParam == o.lParam;
  }
};
std::string Describe(const std::vector<ParentEvent>& events);

inline ParentEvent Sound(int n) { return {'S', static_cast<UINT>(n), 0, 0}; }
inline ParentEvent Sent(UINT msg, WPARAM w, LPARAM l) { return {'W', msg, w, l}; }
inline ParentEvent Posted(UINT msg, WPARAM w, LPARAM l) { return {'P', msg, w, l}; }

class RecordingParent {
 public:
  void Start();
  void Stop();
  HWND Hwnd() const { return m_hwnd; }
  // Waits until the parent has handled everything posted to it so far, then hands over what it
  // recorded, with the sounds played since its last message.
  std::vector<ParentEvent> Take();
  // A message the parent sends back to target while it handles the next `msg` (one at a time).
  void ReplyWith(UINT msg, HWND target, UINT replyMsg, WPARAM w, LPARAM l);

 private:
  static DWORD WINAPI Thread(LPVOID p);
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l);
  void DrainSoundsLocked();

  HANDLE m_hThread = NULL;
  HWND m_hwnd = NULL;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<ParentEvent> m_events;
  bool m_synced = false;
  bool m_ready = false;
  UINT m_replyOn = 0, m_replyMsg = 0;
  HWND m_replyTo = NULL;
  WPARAM m_replyW = 0;
  LPARAM m_replyL = 0;
};

class ServiceScreenTest : public DeviceTest {
 protected:
  static constexpr DWORD kStartTick = 400000000;

  void SetUp() override;
  void TearDown() override;

  // Creates the screen modeless under the stand-in parent.
  template <class T>
  T& Open(std::unique_ptr<T> screen) {
    T& s = *screen;
    m_screen = std::move(screen);
    EXPECT_TRUE(s.Create(T::IDD, m_parentWnd.get()));
    Pump();
    return s;
  }
  bool IsOpen() const { return m_screen && m_screen->m_hWnd != NULL; }
  LRESULT SendToScreen(UINT msg, WPARAM w, LPARAM l);

  void Pump();
  void Touch(platform::test::Mouse kind, int x, int y);
  void Tap(int x, int y);
  void Advance(DWORD ms);
  std::vector<ParentEvent> Take() { return m_parent.Take(); }

  struct Shot {
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * 800 + x]; }
  };
  Shot Screen();
  // Saves the screen for a reader as <output dir>/<name>.png.
  void Keep(const std::string& name);

  // Pixels of `area` (screen coordinates; empty: all of rc) that differ by more than a JPEG's noise
  // from the picture file of the image folder decoded into its place rc; thousandths.
  int ImageMismatch(const Shot& shot, const char16_t* file, RECT rc, RECT area = RECT{0, 0, 0, 0});
  // The same for a picture at any device path.
  int ImageMismatchAt(const Shot& shot, const char16_t* devicePath, RECT rc, RECT area = RECT{0, 0, 0, 0});
  // Text ink: the pixels of (nearly) the colour inside `area`, on the screen and in a reference
  // drawing of the text (DrawTextW into rc with the font height and format) over `under`;
  // differences in thousandths of the reference's ink, -1 when the reference has none.
  int InkMismatch(const Shot& shot, const std::u16string& text, RECT rc, int fontHeight, COLORREF colour,
                  UINT format, RECT area, COLORREF under);
  int CountNear(const Shot& shot, COLORREF colour, RECT rc);

  RecordingParent m_parent;
  std::unique_ptr<CWnd> m_parentWnd;
  std::unique_ptr<CDialog> m_screen;
};

// The default image set's resting and pressed button faces, as the pictures are drawn.
constexpr COLORREF kButtonFace = RGB(79, 138, 139);
constexpr COLORREF kPressedFace = RGB(240, 160, 64);

}  // namespace velk::test
