/*
 * Turns a plain CallSetup into a live call service screen under a recording parent. Open and
 * Update both pass through Info, so a refresh feeds the screen the same data as a first show.
 */
#include "CallServiceFixture.h"

#include "UserMessages.h"

namespace velk::test {
namespace {

StandInParent::Options CallServiceParent() {
  StandInParent::Options o;
  o.records = [](UINT msg) { return msg == UM_COMMAND || msg == UM_WAIT_AREA || msg == UM_MODEM_CMD; };
  o.answer = 1;
  return o;
}

}  // namespace

CallServiceTest::CallServiceTest() : RecordingScreenTest(CallServiceParent()) {}

void CallServiceTest::TearDown() {
  // The screen was created on m_parentWnd, so it goes before the base class's clean-up.
  m_screen.reset();
  RecordingScreenTest::TearDown();
}

CCallServiceInfo CallServiceTest::Info(const CallSetup& s) const {
  CCallServiceInfo info;
  // Zero stays zero, meaning no login tick, and never becomes the current tick.
  info.m_dwLoginTick = s.loginAgoMs ? GetTickCount() - s.loginAgoMs : 0;
  info.m_nBoardingSuccess = s.successes;
  info.m_nBoardingFail = s.failures;
  info.m_nAnnounce = s.announce;
  info.m_strLoginTime = s.loginTime;
  info.m_nVoiceCall = s.voiceCall;
  return info;
}

CCallServiceDlg& CallServiceTest::Open(const CallSetup& s) {
  // Without this, make_unique would build the new screen while the old one still stood.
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

}  // namespace velk::test
