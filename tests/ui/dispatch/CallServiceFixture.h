// The call service screen on its own, under a stand-in main dialog that records the three
// messages the screen sends it, with the sounds played before each.
#pragma once

#include <memory>

#include "CCallServiceDlg.h"
#include "ScreenTest.h"

namespace velk::test {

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

class CallServiceTest : public RecordingScreenTest {
 protected:
  CallServiceTest();
  void TearDown() override;

  CCallServiceInfo Info(const CallSetup& s) const;
  CCallServiceDlg& Open(const CallSetup& s);
  void Update(const CallSetup& s);  // SetCallService, then UM_REFRESH
  bool IsOpen() const { return m_screen && m_screen->m_hWnd != NULL; }

  std::unique_ptr<CCallServiceDlg> m_screen;
};

}  // namespace velk::test
