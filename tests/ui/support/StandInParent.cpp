/*
 * Plays the main window for a screen under test: a thread of its own creates the window and pumps
 * its messages, and the window procedure notes each message it is told to record in one list,
 * after the sounds played before it. The test thread takes that list once a settle message has
 * passed through the same queue, so whatever was posted earlier is in it. One mutex guards the
 * list, the sounds, the pending reply and the two flags waited on; it is not held while a message
 * is sent or a test's callback runs.
 */
#include "StandInParent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "ScreenPixels.h"

namespace velk::test {
namespace {

// Both lie outside the default record range, and Proc handles them before it asks the filter, so
// they are never recorded.
const UINT kSettleMessage = WM_APP + 1;
const UINT kStopMessage = WM_APP + 2;
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";

// atoi stops at the dot, so "call_55.wav" gives 55; an empty path or one without "call_" gives -1.
int SoundNumber(const std::u16string& path) {
  const size_t at = path.rfind(u"call_");
  if (path.empty() || at == std::u16string::npos) return -1;
  return std::atoi(std::string(path.begin() + at + 5, path.end()).c_str());
}

const char* KindName(Kind k) {
  return k == Kind::kSent ? "sent" : k == Kind::kNotified ? "notified" : k == Kind::kPosted ? "posted" : "sound";
}

std::string MessageName(UINT msg) {
  switch (msg) {
    case 3036: return "UM_COMMAND";
    case 3040: return "UM_WAIT_AREA";
    case 3038: return "UM_MODEM_CMD";
    default: return std::to_string(msg);
  }
}

bool IsCloseNotice(const Received& r) { return r.kind != Kind::kSound && r.message == 3036 && r.wParam == 37; }

}  // namespace

// soundsBefore and text are left out, so the expected values built by Sent, Posted and the like
// match whatever those two hold.
bool operator==(const Received& a, const Received& b) {
  return a.message == b.message && a.kind == b.kind && a.wParam == b.wParam && a.lParam == b.lParam;
}

std::ostream& operator<<(std::ostream& os, const Received& r) {
  if (r.kind == Kind::kSound) return os << "{sound " << static_cast<int>(r.message) << "}";
  return os << "{" << r.message << " " << KindName(r.kind) << " " << r.wParam << " " << r.lParam << "}";
}

std::string Describe(const std::vector<Received>& events) {
  std::ostringstream s;
  for (const Received& e : events) {
    if (e.kind == Kind::kSound)
      s << " sound " << static_cast<int>(e.message) << ";";
    else
      s << " " << KindName(e.kind) << " " << MessageName(e.message) << "(" << e.wParam << ", " << e.lParam << ");";
  }
  return events.empty() ? " (nothing)" : s.str();
}

Received Sent(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kSent, wParam, lParam, 0, {}}; }
Received Notified(UINT message, WPARAM wParam, LPARAM lParam) {
  return {message, Kind::kNotified, wParam, lParam, 0, {}};
}
Received Posted(UINT message, WPARAM wParam, LPARAM lParam) { return {message, Kind::kPosted, wParam, lParam, 0, {}}; }
// A stop's -1 wraps in the unsigned field; the printers cast it back to int and show -1 again.
Received Sound(int number) { return {static_cast<UINT>(number), Kind::kSound, 0, 0, 0, {}}; }

StandInParent::StandInParent(Options options) : m_options(std::move(options)) {
  // Set before the thread starts, because Proc calls the filter there and an empty std::function
  // would throw.
  if (!m_options.records) m_options.records = [](UINT msg) { return msg >= WM_USER && msg < WM_APP; };
  m_hThread = CreateThread(NULL, 0, Thread, this, 0, NULL);
  std::unique_lock<std::mutex> lock(m_lock);
  EXPECT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_bReady; })) << "parent hung";
  m_wnd.Attach(m_hWnd);
}

StandInParent::~StandInParent() {
  // The window belongs to the other thread, and only that thread may destroy it: m_wnd lets go of
  // the handle, then the stop message asks for the end. The wait keeps the members alive until
  // Proc has run for the last time.
  m_wnd.Detach();
  PostMessageW(m_hWnd, kStopMessage, 0, 0);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
}

DWORD WINAPI StandInParent::Thread(LPVOID pParam) {
  auto* self = static_cast<StandInParent*>(pParam);
  HWND h = CreateStandInMainWindow(Proc, u"StandInMain");
  // Messages that come during creation find no object yet and get the default handling. The
  // pointer is in place before m_bReady lets the constructor return.
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  {
    std::lock_guard<std::mutex> g(self->m_lock);
    self->m_hWnd = h;
    self->m_bReady = true;
  }
  self->m_cv.notify_all();
  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

// The caller holds m_lock. Each sound goes into m_events, which a take empties, and into m_sounds,
// which keeps it for the parent's life.
void StandInParent::DrainSoundsLocked() {
  for (auto& s : platform::test::TakePlayedSounds()) {
    if (s.path == kClick) ++m_nClicks;
    m_events.push_back(Sound(SoundNumber(s.path)));
    m_sounds.push_back(std::move(s));
  }
}

void StandInParent::ReplyWith(UINT msg, HWND target, UINT replyMsg, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> g(m_lock);
  m_replyTo = target;
  m_replyOn = msg;
  m_replyMsg = replyMsg;
  m_replyW = w;
  m_replyL = l;
}

LRESULT CALLBACK StandInParent::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<StandInParent*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
  if (message == kSettleMessage) {
    {
      std::lock_guard<std::mutex> g(self->m_lock);
      self->m_bSettled = true;
    }
    self->m_cv.notify_all();
    return 0;
  }
  if (message == kStopMessage) {
    DestroyWindow(hWnd);
    PostQuitMessage(0);
    return 0;
  }
  if (!self->m_options.records(message)) return DefWindowProcW(hWnd, message, wParam, lParam);
  const DWORD flags = InSendMessageEx(NULL);
  Received r{message, (flags & ISMEX_NOTIFY) ? Kind::kNotified : (flags & ISMEX_SEND) ? Kind::kSent : Kind::kPosted,
             wParam, lParam, 0, {}};
  if (self->m_options.keepsText && message == 3036 && wParam == 45 && lParam != 0)
    r.text = reinterpret_cast<const char*>(lParam);
  UINT reply = 0;
  HWND target = NULL;
  WPARAM rw = 0;
  LPARAM rl = 0;
  {
    std::lock_guard<std::mutex> g(self->m_lock);
    // Drained before the message is added, so earlier sounds stand in front of it and are counted
    // in soundsBefore.
    self->DrainSoundsLocked();
    r.soundsBefore = self->m_options.countsClicksOnly ? self->m_nClicks : self->m_sounds.size();
    self->m_events.push_back(r);
    // The reply is copied out and its slot cleared, so it goes out once, and after the lock is
    // released.
    if (self->m_replyOn == message) {
      reply = self->m_replyMsg;
      target = self->m_replyTo;
      rw = self->m_replyW;
      rl = self->m_replyL;
      self->m_replyOn = 0;
    }
  }
  // Without the lock the callback may call ReplyWith or Sounds. It must not call Settle or a take,
  // which would wait for this very thread.
  if (self->m_onMessage) self->m_onMessage(r);
  // Answers the screen before its send returns, as the main dialog does with UM_RESULT.
  if (reply != 0) SendMessageW(target, reply, rw, rl);
  return self->m_options.answer;
}

void StandInParent::Settle() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Cleared before the post; a flag left from the last call would end the wait at once.
    m_bSettled = false;
  }
  PostMessageW(m_hWnd, kSettleMessage, 0, 0);
  std::unique_lock<std::mutex> lock(m_lock);
  EXPECT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_bSettled; })) << "parent hung";
}

std::vector<Received> StandInParent::TakeAll() {
  // Settles before locking, since Proc needs the lock to get through the queue. The drain below
  // then adds sounds played after the last message.
  Settle();
  std::lock_guard<std::mutex> g(m_lock);
  DrainSoundsLocked();
  std::vector<Received> out;
  out.swap(m_events);
  return out;
}

std::vector<Received> StandInParent::TakeEvents() { return TakeAll(); }

// Sounds and close notices left out here are gone from the event list as well; Sounds() still
// returns the former.
std::vector<Received> StandInParent::Take(bool withCloseNotices) {
  std::vector<Received> out;
  for (Received& r : TakeAll())
    if (r.kind != Kind::kSound && (withCloseNotices || !IsCloseNotice(r))) out.push_back(std::move(r));
  return out;
}

std::vector<platform::test::PlayedSound> StandInParent::Sounds() {
  std::lock_guard<std::mutex> g(m_lock);
  DrainSoundsLocked();
  return m_sounds;
}

size_t StandInParent::Clicks() {
  std::lock_guard<std::mutex> g(m_lock);
  DrainSoundsLocked();
  return m_nClicks;
}

}  // namespace velk::test
