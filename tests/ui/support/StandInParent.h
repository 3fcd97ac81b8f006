// The main window's stand-in, titled "Velkaris" (so the screens' close notices reach it too), on a
// thread of its own. It records the messages it is told to record, how each came (sent, notified
// or posted: InSendMessageEx), and the sounds the process played, in the order they came.
#pragma once

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velk::test {

enum class Kind { kSent, kNotified, kPosted, kSound };

// A message the parent got, or (kSound) a sound played: message holds its number, -1 a stop.
struct Received {
  UINT message;
  Kind kind;
  WPARAM wParam;
  LPARAM lParam;
  size_t soundsBefore = 0;  // sounds (or key clicks, as the parent counts) played before it came
  std::string text;         // the CP949 text lParam points to, where the parent keeps it
};
using ParentEvent = Received;
bool operator==(const Received& a, const Received& b);
std::ostream& operator<<(std::ostream& os, const Received& r);
std::string Describe(const std::vector<Received>& events);

// What the parent must see, in order.
Received Sent(UINT message, WPARAM wParam, LPARAM lParam);
Received Notified(UINT message, WPARAM wParam, LPARAM lParam);
Received Posted(UINT message, WPARAM wParam, LPARAM lParam);
Received Sound(int number);

class StandInParent {
 public:
  struct Options {
    std::function<bool(UINT)> records;  // empty: the private messages, WM_USER up to WM_APP
    LRESULT answer = 0;                 // what a recorded message returns
    bool countsClicksOnly = false;      // soundsBefore counts the key clicks (sound 55) only
    bool keepsText = false;             // keeps the text of UM_COMMAND 45 (the message box's key)
  };
  StandInParent() : StandInParent(Options()) {}
  explicit StandInParent(Options options);
  ~StandInParent();
  StandInParent(const StandInParent&) = delete;
  StandInParent& operator=(const StandInParent&) = delete;

  CWnd* Wnd() { return &m_wnd; }
  HWND Hwnd() const { return m_hWnd; }
  // Runs on the parent's thread for each recorded message, as the main window's handling would.
  void OnMessage(std::function<void(const Received&)> fn) { m_onMessage = std::move(fn); }
  // A message the parent sends back to target while it handles the next `msg` (one at a time).
  void ReplyWith(UINT msg, HWND target, UINT replyMsg, WPARAM w, LPARAM l);
  // Returns once everything posted to the parent so far has been handled.
  void Settle();
  // The messages since the last take, close notices left out unless asked for.
  std::vector<Received> Take(bool withCloseNotices = false);
  // Everything since the last take, the sounds among the messages where they came.
  std::vector<Received> TakeEvents();
  // Every sound the process played since the parent started, oldest first.
  std::vector<platform::test::PlayedSound> Sounds();
  // Key clicks (sound 55) the process played since the parent started.
  size_t Clicks();

 private:
  static DWORD WINAPI Thread(LPVOID pParam);
  static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  void DrainSoundsLocked();
  std::vector<Received> TakeAll();

  Options m_options;
  HANDLE m_hThread = NULL;
  HWND m_hWnd = NULL;
  CWnd m_wnd;
  std::function<void(const Received&)> m_onMessage;
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bReady = false;
  bool m_bSettled = false;
  std::vector<Received> m_events;
  std::vector<platform::test::PlayedSound> m_sounds;
  size_t m_nClicks = 0;
  UINT m_replyOn = 0, m_replyMsg = 0;
  HWND m_replyTo = NULL;
  WPARAM m_replyW = 0;
  LPARAM m_replyL = 0;
};

// The parent as the screens' message-sequence tests start and stop it with their fixture; Take
// hands over the sounds among the messages.
class RecordingParent {
 public:
  explicit RecordingParent(StandInParent::Options options = {}) : m_options(std::move(options)) {}
  void Start() { m_parent = std::make_unique<StandInParent>(m_options); }
  void Stop() { m_parent.reset(); }
  HWND Hwnd() const { return m_parent ? m_parent->Hwnd() : NULL; }
  std::vector<ParentEvent> Take() { return m_parent->TakeEvents(); }
  void ReplyWith(UINT msg, HWND target, UINT replyMsg, WPARAM w, LPARAM l) {
    m_parent->ReplyWith(msg, target, replyMsg, w, l);
  }

 private:
  StandInParent::Options m_options;
  std::unique_ptr<StandInParent> m_parent;
};

}  // namespace velk::test
