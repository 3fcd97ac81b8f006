#include <cstring>
#include <string>

#include "CDTGSession.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class DTGSession : public DeviceTest {
 protected:
  // The allocation failure stays armed until disarmed: no test leaves it to the next.
  void SetUp() override {
    DeviceTest::SetUp();
    dtg::test::FailAllocationAt(-1);
  }
  void TearDown() override {
    dtg::test::FailAllocationAt(-1);
    DeviceTest::TearDown();
  }
};

TEST_F(DTGSession, DefaultsAndBuffers) {
  CDTGSession s;
  EXPECT_EQ(s.GetFirstServerPort(), 11060);
  EXPECT_EQ(s.GetSecondServerPort(), 12100);
  EXPECT_STREQ(s.GetSecondServerIp(), "1.1.1.1");
  EXPECT_STREQ(s.GetFirstServerIp(), "127.0.0.1");  // the setting's default
  EXPECT_STREQ(s.GetModel(), "Q8");
  EXPECT_STREQ(s.GetProgramVersion(), "V2.2.56");
  EXPECT_STREQ(s.GetPhoneNumber(), "");
  EXPECT_EQ(s.GetKeyPowerStatus(), 0);

  const THRINFO* t = s.GetThreadInfo();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bFlag, 1);
  EXPECT_EQ(t->pbuffer_req->dwSize, 40961u);  // replaced by the transfer-sized one
  EXPECT_EQ(t->pbuffer_res->dwSize, 20481u);
  EXPECT_EQ(t->pbuffer_ack->dwSize, 20481u);
  EXPECT_EQ(t->pbuffer_req->dwUsed, 0u);
  EXPECT_EQ(t->pSendList, nullptr);
  ASSERT_NE(s.GetTransferBuffer(), nullptr);
  EXPECT_EQ(s.GetTransferBuffer()->dwSize, 40961u);
  EXPECT_EQ(s.GetTransferBuffer()->dwUsed, 0u);
  for (size_t i = 0; i < 40961; i += 4096) ASSERT_EQ(s.GetTransferBuffer()->pszbuf[i], 0);
}

TEST_F(DTGSession, FirstServerComesFromTheSettings) {
  WriteHostFile("ResidentFlash/Velkaris/Settings.ini", "TachoServerIP=127.0.0.5\r\n");
  CDTGSession s;
  EXPECT_STREQ(s.GetFirstServerIp(), "127.0.0.5");
}

TEST_F(DTGSession, Setters) {
  CDTGSession s;
  s.SetPhoneNumber("0");  // too short
  EXPECT_STREQ(s.GetPhoneNumber(), "");
  s.SetPhoneNumber("01012345678");
  EXPECT_STREQ(s.GetPhoneNumber(), "01012345678");
  std::string longPhone(100, '9');
  s.SetPhoneNumber(longPhone.c_str());
  EXPECT_EQ(std::string(s.GetPhoneNumber()), std::string(63, '9'));  // the terminator stays inside
  s.SetDtgVersion("");
  EXPECT_STREQ(s.GetDtgVersion(), "");
  s.SetDtgVersion("V12.345678");
  EXPECT_STREQ(s.GetDtgVersion(), "V12.34567");
  s.SetKeyPowerOff(1);
  EXPECT_EQ(s.GetKeyPowerStatus(), 16);
  s.SetKeyPowerOff(2);
  EXPECT_EQ(s.GetKeyPowerStatus(), 0);
}

TEST_F(DTGSession, FailedAllocationFreesAndNamesTheMember) {
  // Allocation order: block 0, three members 1-3, pbuffer_req 4 and its data 5, ...
  struct Case {
    int at;
  } cases[] = {{0}, {2}, {5}, {9}, {20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    dtg::test::FailAllocationAt(c.at);
    THRINFO* p = reinterpret_cast<THRINFO*>(1);
    EXPECT_FALSE(CDTGSession::AllocThreadInfo(&p));
    EXPECT_EQ(p, nullptr);
  }
  THRINFO* p = nullptr;
  ASSERT_TRUE(CDTGSession::AllocThreadInfo(&p));  // the failure was for one call only
  CDTGSession::FreeThreadInfo(&p);
  EXPECT_EQ(p, nullptr);

  dtg::test::FailAllocationAt(0);
  CDTGSession s;  // construction survives a missing block
  EXPECT_EQ(s.GetThreadInfo(), nullptr);
  EXPECT_NE(s.GetTransferBuffer(), nullptr);
}

}  // namespace
