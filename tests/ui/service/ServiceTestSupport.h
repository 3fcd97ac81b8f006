// What the service screens' tests share: a device with the default image and sound sets and the
// Korean face, the image cache, the manual clock, a stand-in main window on a thread of its own
// that records what the screens send, notify or post it, and stand-in popups for the boxes the
// screens open over themselves.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CUIData.h"
#include "ServicePopups.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

enum class Kind { kSent, kNotified, kPosted };

struct Received {
  UINT message;
  Kind kind;
  WPARAM wParam;
  LPARAM lParam;
  size_t soundsBefore = 0;  // key clicks and other sounds played before it arrived
};
bool operator==(const Received& a, const Received& b);
std::ostream& operator<<(std::ostream& os, const Received& r);
Received Sent(UINT message, WPARAM wParam, LPARAM lParam);
Received Notified(UINT message, WPARAM wParam, LPARAM lParam);
Received Posted(UINT message, WPARAM wParam, LPARAM lParam);

// The main window's stand-in, titled "Velkaris". InSendMessageEx tells how each message came.
class StandInParent {
 public:
  StandInParent();
  ~StandInParent();
  StandInParent(const StandInParent&) = delete;
  StandInParent& operator=(const StandInParent&) = delete;

  CWnd* Wnd() { return &m_wnd; }
  HWND Hwnd() const { return m_hWnd; }
  // Runs on the parent's thread for each recorded message, as the main window's handling would.
  void OnMessage(std::function<void(const Received&)> fn) { m_onMessage = std::move(fn); }
  // The messages since the last call (everything posted so far handled), close notices left out.
  std::vector<Received> Take();
  // Key clicks (sound 55) the process played so far.
  size_t Clicks();

 private:
  static DWORD WINAPI Thread(LPVOID pParam);
  static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  void DrainSounds();

  HANDLE m_hThread = NULL;
  HANDLE m_hReady = NULL;
  HANDLE m_hSettled = NULL;
  HWND m_hWnd = NULL;
  CWnd m_wnd;
  std::function<void(const Received&)> m_onMessage;
  std::mutex m_lock;
  std::vector<Received> m_received;
  size_t m_nClicks = 0;
};

// A box a screen opened: the message box's type (-1 for the please-wait popup), its texts and how
// often it was refreshed. It shows as a panel with its text in the please-wait popup's place.
class CPopupStandIn : public CDialog {
 public:
  CPopupStandIn(int nType, const CString& strText, const CString& strTime, CWnd* pParent);
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_nType;
  CString m_strText, m_strTime, m_strPendingText;
  int m_nRefreshes = 0;
  HWND m_hParent = NULL;

 protected:
  void OnPaint() override;
};

class StandInPopups : public CServicePopupMaker {
 public:
  CDialog* NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) override;
  CDialog* NewWaitMsgDlg(const CString& strText, CWnd* pParent) override;
  void SetWaitMsg(CDialog* pPopup, const CString& strText) override;
  int m_nMade = 0;
  std::vector<std::u16string> m_texts;  // every text a box was made with or given, in order
  bool m_bRefuse = false;               // no box can be made
};

// Colours of the default image set (0x00RRGGBB) and of the screens' texts.
constexpr uint32_t kBackdrop = 0x2E3A4A;
constexpr uint32_t kPanel = 0xC8D3DF;
constexpr uint32_t kButton = 0x4F8A8B;
constexpr uint32_t kPressed = 0xF0A040;
constexpr int kJpegTolerance = 12;
int Distance(uint32_t a, uint32_t b);

struct Box {
  int left, top, right, bottom;
};

class ServiceScreenTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Pump();
  void Touch(platform::test::Mouse kind, int x, int y);
  void Tap(int x, int y);
  void Press(int xDown, int yDown, int xUp, int yUp);
  // Moves the clock by ms, dispatching what comes due.
  void Run(DWORD ms);
  // Pumps until pred holds, while other threads of the process work (bounded).
  bool PumpUntil(const std::function<bool()>& pred);
  // A picture of the image set replaced by one flat colour, before the cache loads.
  void Paint(const std::string& file, uint32_t colour);
  uint32_t ScreenAt(int x, int y);
  bool ColourAt(int x, int y, uint32_t colour) { return Distance(ScreenAt(x, y), colour) <= kJpegTolerance; }
  // Pixels of the composed screen in the box within `tolerance` of colour.
  int CountNear(const Box& b, uint32_t colour, int tolerance = 40);
  void SavePng(const std::string& name);
  // Loads the cache (after the pictures are in place).
  void LoadImages();

  std::unique_ptr<StandInParent> m_parent;
  StandInPopups m_popups;
  HWND m_hMap = NULL;
};

}  // namespace velk::test
