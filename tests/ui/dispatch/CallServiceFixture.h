// The call service screen on its own: the default image set, prompts and Korean font in a fresh
// device, the manual clock, and a stand-in main dialog ("Velkaris") on a thread of its own that
// records every message it gets, how it came (sent, posted, notified: InSendMessageEx) and the
// sounds played before it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCallServiceDlg.h"
#include "support/DeviceTest.h"

namespace velk::test {

// What the parent saw, in order. kind: 'W' sent (the sender waited), 'P' posted, 'N' notified,
// 'S' a sound (msg: its number, -1 a stop).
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
};

// The screen's data, as the main dialog would hand it over.
struct CallSetup {
  int mode = 6;
  const char16_t* start = u"";
  const char16_t* dest = u"";
  const char16_t* phone = u"";
  const char16_t* reserve = u"";
  const char16_t* memo = u"";
  const char16_t* fee = u"";
  int voiceCall = 0;
  int announce = 0;
  DWORD loginAgoMs = 0;  // 0: no login tick
  int successes = 0, failures = 0;
  const char16_t* loginTime = u"";
};

class CallServiceTest : public DeviceTest {
 protected:
  static constexpr DWORD kStartTick = 400000000;

  void SetUp() override;
  void TearDown() override;

  CCallServiceInfo Info(const CallSetup& s) const;
  CCallServiceDlg& Open(const CallSetup& s);
  void Update(const CallSetup& s);  // SetCallService, then UM_REFRESH
  bool IsOpen() const { return m_screen && m_screen->m_hWnd != NULL; }

  void Pump();
  void Touch(platform::test::Mouse kind, int x, int y);
  void Tap(int x, int y);
  void Advance(DWORD ms);

  // The composed screen, read into memory.
  struct Shot {
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * 800 + x]; }
  };
  Shot Screen();
  // Saves the screen for a reader as <output dir>/<name>.png.
  void Keep(const std::string& name);

  // Pixels of the rectangle that differ from the picture file (decoded at the rectangle's size)
  // by more than a JPEG's noise, in thousandths of the rectangle.
  int ImageMismatch(const Shot& shot, const char16_t* file, RECT rc);
  // Text ink: the pixels of (nearly) the text's colour inside `area`, on the screen and in a
  // reference drawing of the lines on `under` (each DrawTextW'd into its rectangle with the font
  // height and format given); returns the pixels that differ in thousandths of the reference's ink,
  // -1 when the reference has no ink.
  struct TextLine {
    std::u16string text;
    RECT rc;
  };
  int InkMismatch(const Shot& shot, const std::vector<TextLine>& lines, int fontHeight, COLORREF colour, UINT format,
                  RECT area, COLORREF under);
  // Greedy character wrap of text into lines of `width` at `fontHeight`, as the kit wraps texts
  // without line feeds, placed from (x, y) at `lineHeight`; at most `rows` lines.
  std::vector<TextLine> WrapLines(const std::u16string& text, int fontHeight, int x, int y, int width,
                                  int lineHeight, int rows);
  // Pixels of exactly `colour` inside rc.
  int CountColour(const Shot& shot, COLORREF colour, RECT rc);

  RecordingParent m_parent;
  std::unique_ptr<CWnd> m_parentWnd;
  std::unique_ptr<CCallServiceDlg> m_screen;
};

}  // namespace velk::test
