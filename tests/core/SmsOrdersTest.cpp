// Orders and notices in texts from outside, as the modem copies them (9001, and 9045 for coded
// SMS) and as the dispatch reply's notice hands them over: each order and its effect, the frames,
// the first-match rule, the order senders, and which notices are kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CCallRecord.h"
#include "CCheckCmd.h"
#include "CSmsHst.h"
#include "CCallSmsHstDlg.h"
#include "CMsgDlg.h"
#include "ChildDialogSupport.h"
#include "CopyDataSupport.h"
#include "platform/platform.h"

extern CSmsHst g_SmsHst;

namespace {

using velk::test::CopyDataTest;
using velk::test::Field;
using velk::test::LinesOf;

const char kLockFile[] = "\\ResidentFlash\\Velkaris\\disp_control.cfg";
const char kLogMarker[] = "\\ResidentFlash\\Velkaris\\LogMsg";

class SmsOrdersTest : public CopyDataTest {
 protected:
  void Open() {
    StartSiblings();
    OpenDialog();
  }
  // As the modem relays an SMS.
  void Sms(const std::string& text) { Copy("VelkModem", 9001, text); }
  // As the dispatch reply's notice arrives (notice flag 0).
  void ServerNotice(std::string text) {
    dlg_->DispatchSmsText(&text[0], static_cast<UINT>(text.size()), 0, 1);
    Settle();
  }
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (int i = 0; i < g_SmsHst.GetCount(); i++)
      out.push_back(platform::Utf16ToCp949(g_SmsHst.GetText(i).GetString()));
    return out;
  }
  // A dispatched call with this ID.
  void DispatchedCall(const char* pszId) {
    std::vector<BYTE> image(1120, 0);
    memcpy(&image[552], pszId, strlen(pszId));
    g_CallData.GetCallRecord().SetImage(image.data(), static_cast<int>(image.size()));
    g_CallData.GetCallRecord().SetState(1);
  }
};

TEST_F(SmsOrdersTest, ServiceLocksAreSetSavedAndApplied) {
  Open();
  struct SCase {
    const char* text;
    int lock;
    std::string file;  // "" no file
  } cases[] = {
      {"#START#1", 1, "\x01"},
      {"#START#2", 2, "\x02"},
      {"please #start#3 now", 3, "\x03"},
      {"\x0b\x0b#START#4", 4, "\x04"},
      {"#STOP#", 5, ""},
      {"2\x0b" "3&#START#9\x0b", 9, "\x09"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t launcherLoads = CountOf(LogText(), "런쳐버전[");
    const int notices = g_SmsHst.GetCount();
    Sms(c.text);
    EXPECT_EQ(g_CallData.GetSmsLock(), c.lock);
    EXPECT_EQ(HostExists(kLockFile), !c.file.empty());
    if (!c.file.empty()) {
      EXPECT_EQ(ReadHostFile(kLockFile), c.file);
    }
    EXPECT_EQ(CountOf(LogText(), "런쳐버전["), launcherLoads + 1) << "the version texts carry the lock";
    EXPECT_EQ(g_SmsHst.GetCount(), notices) << "an order is no notice";
  }
}

TEST_F(SmsOrdersTest, OnlyTheFirstOrderOfATextIsCarriedOut) {
  Open();
  struct SCase {
    const char* text;
    int lock;
    bool folder;
    BYTE trackNow;
  } cases[] = {
      {"#START#1#CMD#$MKDIR$\\ResidentFlash\\Made", 1, false, 0},
      {"#CMD#$MKDIR$\\ResidentFlash\\Made #START#2", 2, false, 0},
      {"#CMD#$MKDIR$\\ResidentFlash\\Made", 2, true, 0},
      {"#STOP#2\x0b" "1\x0bT\x0b" "A0000B0101\x0b", 5, false, 0},
      {"2\x0b" "1\x0bt\x0b" "a0000b0101\x0b #LOG#", 5, false, 7},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove_all(HostPath("\\ResidentFlash\\Made"));
    dlg_->m_cTrackNow = 0;
    Sms(c.text);
    EXPECT_EQ(g_CallData.GetSmsLock(), c.lock);
    EXPECT_EQ(HostExists("\\ResidentFlash\\Made"), c.folder);
    EXPECT_EQ(dlg_->m_cTrackNow.load(), c.trackNow);
  }
  EXPECT_EQ(CountOf(LogText(), "SMS으로 인한 궤적전송 실행 @@@@@@\r\n"), 1u);
  EXPECT_EQ(ReadHostFile(kLogMarker), "") << "the #LOG# behind the track order did nothing";
}

TEST_F(SmsOrdersTest, UpdateOrdersAreTakenForNewerVersionsOnly) {
  Open();
  struct SCase {
    const char* text;
    int pending;
    int silent;
    const char* server;
    const char* line;
  } cases[] = {
      {"#VELKUP#v2.2.56 url:127.0.0.9", 0, 0, "", "업데이트 실행안함[#VELKUP#v2.2.56 url:127.0.0.9]"},
      {"#velkup#V3.0.0", 0, 0, "", "업데이트 실행안함[#velkup#V3.0.0]"},
      {"#VelkUp#v2.3.0 url:127.0.0.9,now", 1, 0, "127.0.0.9", "에어업데이트 메시지 수신[#VelkUp#v2.3.0 url:127.0.0.9,now]"},
      {"#HIDEUP#", 1, 1, "", "에어업데이트[UI표출안함] 메시지 수신[#HIDEUP#]"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    dlg_->m_bUpdatePending = 0;
    dlg_->m_bSilentUpdate = 0;
    g_CallData.SetUpdateServer("");
    WriteHostFile("\\ResidentFlash\\Velkaris\\update.dat", "2026031");
    Sms(c.text);
    EXPECT_EQ(dlg_->m_bUpdatePending.load(), c.pending);
    EXPECT_EQ(dlg_->m_bSilentUpdate.load(), c.silent);
    EXPECT_STREQ(g_CallData.GetUpdateServer(), c.server);
    EXPECT_EQ(HostExists("\\ResidentFlash\\Velkaris\\update.dat"), c.pending == 0) << "the period is due again";
    EXPECT_EQ(CountOf(LogText(), c.line), 1u);
  }
}

TEST_F(SmsOrdersTest, AMaintenanceOrderStartsTheLogJobAndNeverLogsTheAccount) {
  Open();
  const size_t collects = LinesOf(Record("VelkModem"), 3038, 14).size();
  Sms("#VELKUP#v1.0.0#CMD#$ULOG$FTP$127.0.0.1$1$driver$s3cret$logs");
  EXPECT_EQ(CountOf(LogText(), "s3cret"), 0u);
  EXPECT_EQ(CountOf(LogText(), "driver"), 0u);
  EXPECT_EQ(CountOf(LogText(), "업데이트 실행안함[#VELKUP#v1.0.0#CMD#$ULOG$FTP$127.0.0.1$1$****$****$logs]"), 1u);

  Sms("#cmd#$ULOG$FTP$127.0.0.1$1$driver$s3cret$logs");
  EXPECT_EQ(CountOf(LogText(), "s3cret"), 0u);
  EXPECT_EQ(CountOf(LogText(), "driver"), 0u);
  // "LogEvent" wakes the device-check thread once its start-up scan is over: its job asks the
  // modem for its logs first.
  for (int i = 0; i < 60 && !dlg_->m_bDeviceCheckDone; i++) Advance(1000);
  ASSERT_TRUE(dlg_->m_bDeviceCheckDone);
  EXPECT_EQ(LinesOf(Record("VelkModem"), 3038, 14).size(), collects + 1);
  EXPECT_EQ(CountOf(LogText(), "s3cret"), 0u);
}

TEST_F(SmsOrdersTest, TheLogOrderRewritesTheMarkerAndTellsTheSiblings) {
  Open();
  struct SCase {
    const char* text;
    bool marker;
    std::string content;
  } cases[] = {
      {"#LOG#ALL", true, "ALL"},
      {"\x0b\x0b#LOG#2", true, "2"},
      {"2\x0b" "3&#LOG#tour", true, "tour"},
      {"#log#", true, ""},
      {"#LOG# off", false, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t modem = LinesOf(Record("VelkModem"), 3049, 2).size();
    const size_t meter = LinesOf(Record("VelkMeter"), 3049, 2).size();
    const size_t checker = LinesOf(Record("VelkChecker"), 3049, 2).size();
    if (!HostExists(kLogMarker)) WriteHostFile(kLogMarker, "old");
    Sms(c.text);
    ASSERT_EQ(HostExists(kLogMarker), c.marker);
    if (c.marker) {
      EXPECT_EQ(ReadHostFile(kLogMarker), c.content);
    }
    EXPECT_EQ(LinesOf(Record("VelkModem"), 3049, 2).size(), modem + 1);
    EXPECT_EQ(LinesOf(Record("VelkMeter"), 3049, 2).size(), meter + 1);
    EXPECT_EQ(LinesOf(Record("VelkChecker"), 3049, 2).size(), checker + 1);
  }
  // Logging follows the marker at once.
  Sms("\x0b\x0bnot logged");
  EXPECT_EQ(CountOf(LogText(), "Modem 공지사항 수신"), 0u);
}

TEST_F(SmsOrdersTest, ACallCancelNeedsTheCurrentCallsId) {
  Open();
  struct SCase {
    const char* name;
    const char* callId;  // "" no call
    std::string text;
    bool cancelled;
  } cases[] = {
      {"matching", "C20260302000123", "#CALL_CANCEL#C20260302000123", true},
      {"lower case, framed", "C20260302000123", "\x0b\x0b#call_cancel#C20260302000123", true},
      {"no call", "", "#CALL_CANCEL#C20260302000123", false},
      {"another call", "C20260302000999", "#CALL_CANCEL#C20260302000123", false},
      {"no ID after the last #", "C20260302000123", "#CALL_CANCEL#", false},
      {"framed, no ID", "C20260302000123", "\x0b\x0b#CALL_CANCEL#", false},
      {"the ID follows the last #", "C20260302000123", "#CALL_CANCEL#C2026#0302000123", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_CallData.GetCallRecord().Reset();
    if (c.callId[0]) DispatchedCall(c.callId);
    const int notices = g_SmsHst.GetCount();
    Sms(c.text);
    ASSERT_EQ(g_SmsHst.GetCount(), notices + (c.cancelled ? 1 : 0));
    if (c.cancelled) {
      EXPECT_EQ(Notices().back(), c.text.substr(c.text[0] == 0x0b ? 2 : 0));
    }
  }
}

TEST_F(SmsOrdersTest, NoticesInAKnownFrameAreKeptAndOtherSmsAreSpam) {
  Open();
  struct SCase {
    const char* name;
    std::string text;
    bool fromServer;
    const char* kept;  // NULL dropped
    const char* line;
  } cases[] = {
      {"modem frame", "\x0b\x0b" "공지 사항", false, "공지 사항", "Modem 공지사항 수신\r\n"},
      {"two blanks", "  blank notice", false, "  blank notice", "Modem 공지사항 수신2\r\n"},
      {"tour frame", "2\x0b" "3&tour call\x0btail", false, "tour call", "관광콜 공지사항 수신\r\n"},
      {"plain SMS", "buy now", false, NULL, "스팸 메시지 수신\r\n"},
      {"server notice", "buy now", true, "buy now", "Call 공지사항 수신\r\n"},
      {"two bytes", "\x0b\x0b", false, NULL, NULL},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int notices = g_SmsHst.GetCount();
    const size_t lines = c.line ? CountOf(LogText(), c.line) : 0;
    if (c.fromServer)
      ServerNotice(c.text);
    else
      Sms(c.text);
    ASSERT_EQ(g_SmsHst.GetCount(), notices + (c.kept ? 1 : 0));
    if (c.kept) {
      EXPECT_EQ(Notices().back(), c.kept);
    }
    if (c.line) {
      EXPECT_EQ(CountOf(LogText(), c.line), lines + 1);
    }
  }
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\SmsHst.dat").empty(), false) << "the history is saved";
}

TEST_F(SmsOrdersTest, AKeptNoticeIsShownWhenAskedOrWhenTheServerHasOneOfToday) {
  Open();
  auto CloseBox = [this] {
    if (CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg)) dlg_->m_pSmsMsgDlg->DestroyWindow();
    Settle();
  };
  ServerNotice("server notice one");
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg)) << "a dispatch reply's notice is only kept";

  Sms("\x0b\x0bmodem notice");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg));
  EXPECT_EQ(dlg_->m_pSmsMsgDlg->GetShownText(), CString(u"modem notice"));
  EXPECT_EQ(dlg_->m_nSmsIndex, 1);
  CloseBox();

  dlg_->m_bSmsToday = 1;
  ServerNotice("server notice two");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg));
  EXPECT_EQ(dlg_->m_pSmsMsgDlg->GetShownText(), CString(u"server notice two"));
  EXPECT_EQ(dlg_->m_nSmsIndex, 2);
  CloseBox();
  dlg_->m_bSmsToday = 0;

  // An open history screen is told to read the history again.
  dlg_->RunCallSmsHstDlg(0);
  Settle();
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallSmsHstDlg));
  velk::test::WindowSpy spy(dlg_->m_pCallSmsHstDlg->GetSafeHwnd());
  ServerNotice("server notice three");
  std::vector<velk::test::WindowSpy::Sent> refreshes = spy.Of(UM_REFRESH);
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].wParam, 0u);
  EXPECT_EQ(refreshes[0].lParam, 0);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"server notice one", "modem notice", "server notice two",
                                                 "server notice three"}));
}

// SMS-DELIVER, 8-bit data, from 01012345678 or 01099990000: "#ST%OP#" and "#START#1".
const char kStopFromFirst[] = "00040B811010325476F800046220302000000007235354254F5023";
const char kStopFromOther[] = "00040B811090990000F000046220302000000007235354254F5023";

TEST_F(SmsOrdersTest, CodedSmsGiveOrdersOnlyFromTheOrderSenders) {
  UseSettings("OrderSenders=+821011112222, 01012345678\n");
  Open();
  Sms("#START#1");
  ASSERT_EQ(g_CallData.GetSmsLock(), 1);

  Copy("VelkModem", 9045, kStopFromOther);
  EXPECT_EQ(g_CallData.GetSmsLock(), 1) << "not an order sender";
  EXPECT_EQ(CountOf(LogText(), "스팸 메시지 수신\r\n"), 1u) << "no frame: spam";
  Copy("VelkModem", 9045, kStopFromFirst);
  EXPECT_EQ(g_CallData.GetSmsLock(), 5) << "the '%' is dropped before the search";
  EXPECT_FALSE(HostExists(kLockFile));

  Copy("VelkModem", 9045, "");
  Copy("VelkModem", 9045, "0004");
  EXPECT_EQ(g_CallData.GetSmsLock(), 5);
}

TEST_F(SmsOrdersTest, WithoutOrderSendersNoCodedSmsGivesOrders) {
  Open();
  Copy("VelkModem", 9045, kStopFromFirst);
  Sms("#START#2");
  Copy("VelkModem", 9045, kStopFromFirst);
  EXPECT_EQ(g_CallData.GetSmsLock(), 2);
}

}  // namespace
