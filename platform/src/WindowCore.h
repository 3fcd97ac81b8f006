// The window layer's in-process state: windows, classes and the threads' message queues, all
// guarded by one lock (the user lock, as Win32's user subsystem has one). Window procedures are
// never called with it held. The directory of top-level windows (WindowDirectory) and the kernel
// lock are taken inside it, never around it.
//
// A Window belongs to one thread and lives in the registry from CreateWindowEx until it is
// freed after WM_NCDESTROY (or when its thread ends). A ThreadQueue belongs to one thread, is
// made on its first use of the window layer and shut down when the thread ends: its windows are
// freed and the senders waiting on it are released.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Wait.h"
#include "platform/window.h"

namespace platform::detail {

class IpcConnection;
class ThreadQueue;

std::unique_lock<std::mutex> UserLock();

inline HWND ToHwnd(uint32_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
inline uint32_t FromHwnd(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
// A value that can name a window of the device (not NULL, HWND_BROADCAST or another special value).
inline bool PlausibleHwnd(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= 0x10000 && v <= 0x7FFFFFFFu;
}

// ---------------------------------------------------------------------------------------------
// Messages in flight

// What a message carries beyond its integers: the bytes of WM_COPYDATA, or of the record that
// WM_DEVICECHANGE points at, WM_SETTEXT's text, or the buffer a WM_GETTEXT from another process
// is answered in. Owned by the message until its delivery is over.
struct Payload {
  enum class Kind { kCopyData, kRecord, kText, kTextBuffer } kind = Kind::kCopyData;
  ULONG_PTR dwData = 0;
  std::vector<uint8_t> bytes;
  std::u16string text;  // kText: the text; kTextBuffer: zeros, as many as the buffer holds
  COPYDATASTRUCT cds{};
  // The lParam the receiving window procedure gets.
  LPARAM Bind();
  // kTextBuffer: what the procedure wrote, up to its terminating zero.
  std::u16string Answer() const;
};
// The payload of a message as its sender passes it, or null when it carries only integers.
std::shared_ptr<Payload> CapturePayload(UINT msg, WPARAM wParam, LPARAM lParam);
// Messages whose lParam points into the sender's memory: they cannot be posted or notified
// to another thread (ERROR_MESSAGE_SYNC_ONLY).
bool IsSyncOnly(UINT msg);
// Messages whose lParam, when not 0, is an address in the sender's process (a record, a text,
// a callback). Between processes it is carried as a payload or the message is refused.
bool LParamIsAddress(UINT msg, WPARAM wParam);

// Where a sender waits for its reply.
struct ReplySlot {
  std::shared_ptr<ThreadQueue> sender;  // woken when done
  bool done = false;
  DWORD error = 0;  // not delivered: ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT or ERROR_INVALID_PARAMETER
  LRESULT result = 0;
  std::u16string text;  // another process's answer to WM_GETTEXT
};

// A message sent or notified to a thread: handled before its posted messages.
struct SentMessage {
  bool notify = false;  // SendNotifyMessage: nobody waits
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<Payload> payload;
  std::shared_ptr<ReplySlot> slot;      // a sender in this process
  std::shared_ptr<IpcConnection> conn;  // a sender in another process
  uint64_t seq = 0;
  bool replied = false;  // under the user lock
};

struct QueuedMessage {
  MSG msg;
  std::shared_ptr<Payload> payload;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  DWORD period;
  DeviceNs due;
  TIMERPROC proc;
};

// The message queue of one thread. The lists are under the user lock; the wake flag under the
// kernel lock, so that the queue is a waitable object (GetMessage, MsgWaitForMultipleObjects).
class ThreadQueue : public Waitable, public ThreadEndWatcher {
 public:
  explicit ThreadQueue(DWORD id) : tid(id) {}
  ~ThreadQueue() override;

  const DWORD tid;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<QueuedMessage> posted;
  std::deque<QueuedMessage> input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;  // in the order they were set
  std::vector<HWND> windows;  // in creation order
  std::shared_ptr<Payload> retrieved;  // the payload of the last message handed out
  DeviceNs lastRead = 0;
  int reading = 0;  // > 0 while the thread waits for messages
  bool dead = false;

  // Not read for 5 s and not waiting for messages: SMTO_ABORTIFHUNG gives up on it.
  bool HungLocked() const;
  // Something new for the owner to look at (any thread).
  void Wake();
  // A wait of the owner on another process: the manual clock must not jump past it.
  void AddOutside(int delta);
  bool AwaitsOutside() const;
  // The owner waits until the queue is woken, host descriptor `fd` is readable or the deadline
  // passes, without the user lock; returns fd's poll events (0 when it was not that), -1 when
  // it cannot wait so (no eventfd) and WaitQueue must do.
  int WaitWithFd(int fd, DeviceNs deadline);
  // The same for several descriptors (their revents filled in), which bring the owner work
  // rather than an answer: the manual clock treats the wait as WaitQueue's. Returns how many
  // are ready, or -1 as WaitWithFd.
  int WaitWithFds(pollfd* fds, size_t n, DeviceNs deadline);

  bool IsSignaledLocked(DWORD) const override { return wake_; }
  Acquire AcquireLocked(DWORD) override {
    wake_ = false;
    return Acquire::kAcquired;
  }
  bool WatchesOutsideLocked() const override { return outside_ > 0; }
  // Its thread has ended (in the same instant its thread object is signalled): its windows are
  // gone for everyone, though they are freed only when the thread's last destructors run.
  void OwnerEndedLocked(DWORD) override { ended = true; }
  std::atomic<bool> ended{false};

 private:
  int Poll(pollfd* fds, size_t n, DeviceNs deadline, bool idle);

  bool wake_ = false;  // under KernelLock()
  int outside_ = 0;    // under KernelLock()
  bool polling_ = false;  // under KernelLock(): the owner is in WaitWithFd, Wake writes wakeFd_
  int wakeFd_ = -1;       // an eventfd, made by the owner's first WaitWithFd
};

// The calling thread's queue, made on first use. Under the user lock.
const std::shared_ptr<ThreadQueue>& CurrentQueueLocked();
std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD tid);
// Blocks until the queue is woken or the deadline passes; releases `user` meanwhile.
void WaitQueue(std::unique_lock<std::mutex>& user, ThreadQueue& q, DeviceNs deadline);
// WaitQueue for a thread that waits for messages only (GetMessage): it reads the messages other
// processes send meanwhile itself when it can, handing them over as the channel's reader would.
void WaitForMessages(std::unique_lock<std::mutex>& user, ThreadQueue& q, DeviceNs deadline);

// ---------------------------------------------------------------------------------------------
// Windows

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDPROC proc = nullptr;
  UINT style = 0;
  int wndExtra = 0;
  HBRUSH background = nullptr;
  bool system = false;
};

struct Window {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::u16string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // of a child window
  HWND owner = nullptr;   // of a top-level window
  int id = 0;
  RECT rect{};  // screen coordinates for a top-level window, parent client for a child
  std::vector<HWND> children;  // top of the siblings' z-order first
  bool hasUpdate = false;
  RECT update{};  // client coordinates, bounding rectangle
  bool erase = false;
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;  // cbWndExtra, and a dialog's DWLP slots
  HFONT font = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  bool destroying = false;
  // Dialogs
  bool dialog = false;
  DLGPROC dlgProc = nullptr;
  bool dlgEnded = false;
  INT_PTR dlgResult = 0;
  LONG_PTR msgResult = 0;
  // Buttons
  bool pressed = false;

  bool IsChild() const { return style & WS_CHILD; }
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};

// The window of this process (alive or being destroyed, its thread not ended), or null.
Window* FindLocked(HWND h);
// Also the windows of a thread that has just ended.
Window* FindAnyLocked(HWND h);
void AddWindowLocked(std::unique_ptr<Window> w);
std::unique_ptr<Window> TakeWindowLocked(HWND h);
std::vector<Window*> AllWindowsLocked();
// Classes by name (case-insensitive) or by atom (a name given as MAKEINTATOM).
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name);
bool AddClassLocked(std::shared_ptr<WindowClass> c);
bool RemoveClassLocked(LPCWSTR name);

// Another process's top-level window (the directory is not asked about this process's own).
struct DirectoryRecord;
bool LookupRemote(HWND h, DirectoryRecord* r);
// Delivers a message that waits for no answer (post, notify) to another process's window: fills
// the frame's sender and window, writes it; FALSE with ERROR_INVALID_WINDOW_HANDLE when the
// window or its process is gone.
struct IpcFrame;
BOOL WriteOneWayFrame(HWND hWnd, IpcFrame& f);
// The device's live top-level windows in z-order (this process's as its registry has them).
std::vector<DirectoryRecord> LiveTopLevel();

// The directory record of a top-level window of this process, written again.
void MirrorLocked(const Window& w);
POINT ClientOriginLocked(const Window& w);
bool VisibleLocked(const Window& w);
bool EnabledLocked(const Window& w);
// Adds to the update region (NULL: the whole client area) and wakes the owner.
void InvalidateLocked(Window& w, const RECT* r, bool erase);

// The window procedure's call on the calling thread, as SendMessage does on one thread.
LRESULT CallProcedure(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// Cross-thread delivery of a message sent to the calling thread; replies and wakes the sender.
void DeliverSent(const std::shared_ptr<SentMessage>& sm);
// A message that will never be handled: its sender is released with `error`.
void FailSentLocked(const std::shared_ptr<SentMessage>& sm, DWORD error, std::vector<std::function<void()>>* after);
// Removes what the queue still holds for the window (its messages, its timers).
void PurgeWindowLocked(ThreadQueue& q, HWND h, std::vector<std::function<void()>>* after);

// Frees a window (after WM_NCDESTROY, or when its thread ends): registry, directory, capture.
void FreeWindowLocked(HWND h, std::vector<std::function<void()>>* after, bool threadEnded = false);

// Runs the calls gathered under the lock, once it is released.
void RunAfter(std::vector<std::function<void()>>& after);

// Called (without the user lock) for every window freed; the MFC layer detaches its CWnd.
// `threadEnded`: freed because its thread ended (the call comes from that thread's last acts).
using WindowFreed = void (*)(HWND h, bool threadEnded);
void SetWindowFreedHook(WindowFreed hook);

// Internal dialog creation: the template `id` or, without one, the given controls.
struct DialogParams {
  const platform::resources::DialogTemplate* tmpl = nullptr;
  HWND owner = nullptr;
  DLGPROC dlgProc = nullptr;
  LPARAM init = 0;
  // Called with the new HWND before its first message (the MFC layer attaches its CWnd there).
  std::function<void(HWND)> attach;
};
HWND CreateDialogFromParams(const DialogParams& params);
// The modal loop of DialogBox / DoModal / MessageBox: until EndDialog or the window's end.
// Returns the EndDialog result, or -1 when the window went (or WM_QUIT came) first.
INT_PTR RunModalLoop(HWND dlg, HWND owner, const std::function<void()>& onIdle);

// Window creation with a hook called before the window's first message.
HWND CreateWindowWithHook(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, LPVOID param,
                          const std::function<void(HWND)>& attach, bool dialog, DLGPROC dlgProc);

// The procedures of the standard classes.
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// State changes of a window of this process. With `notify` (the caller is not the owner's
// thread) the owner hears of it by WM_SHOWWINDOW / WM_ENABLE notified afterwards.
// They return the previous visibility / disabled state.
BOOL ShowWindowLocked(Window& w, int cmd, bool notify);
void SetWindowPosLocked(Window& w, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL EnableWindowLocked(Window& w, bool enable, bool notify);
// Queues a message for the window's thread as SendNotifyMessage does from another thread.
void NotifyLocked(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);

// A request to the process `pid` that expects a reply (sends and window operations): waits
// until the reply, the deadline or the end of the connection, serving sends meanwhile (unless
// SMTO_BLOCK). False with `error` set when it was not delivered.
struct IpcFrame;
// `text`, when given, receives the text the reply carries.
bool RemoteRequest(IpcFrame& frame, uint32_t pid, UINT flags, DeviceNs deadline, LRESULT* result, DWORD* error,
                   std::u16string* text = nullptr);

// Mouse input queued to the owner of `target` with client coordinates (negative outside it).
void QueueMouseLocked(Window& target, UINT msg, WPARAM keys, int screenX, int screenY, DWORD time);
// The deepest visible, enabled child of `top` under a screen point (or `top`).
Window* ChildAtLocked(Window& top, int screenX, int screenY);

}  // namespace platform::detail
