#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CCallData.h"
#include "CDispatchServer.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;
using velk::test::Hex;

// Ends in a backslash because the helpers below append the bare file name.
const char kFolder[] = "\\ResidentFlash\\Velkaris\\";

// Fixture for a device at a fixed time. Tests share no object; what passes from one Make() to the
// next within a test travels through the files on the device.
class CallData : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    LogLineByLine();
    platform::test::SetDevice(root_, runtime_);
    // 2024-03-05 10:00:00 local (UTC+9), tick 100,000.
    velk::test::UseManualClockAtUtc(2024, 3, 5, 1, 100000);
  }
  // The object goes first, while the device folder and the manual clock it worked with are still
  // in place. The real clock is then put back so that the fixed time doesn't leak into later
  // tests.
  void TearDown() override {
    cd_.reset();
    platform::test::UseRealClock();
    DeviceTest::TearDown();
  }

  // The new object is complete before the assignment destroys the old one. For a moment both
  // exist, so the new one sees just what the old one had already written, not what its destructor
  // might write. References from an earlier Make() are invalid afterwards.
  CCallData& Make() {
    cd_ = std::make_unique<CCallData>();
    return *cd_;
  }

  // The name is fixed to the 10 o'clock file. Lines written once a test has moved the clock to
  // 11:00 or beyond aren't found here, so a test that goes that far has to look for lines from its
  // first hour.
  std::string Log() const { return ReadHostFile("\\ResidentFlash\\Log\\velkaris-2024030510.log"); }
  // Searches everything logged so far in that hour, so a line from an earlier row or object also
  // matches. Texts to look for should contain a value of their own where that matters.
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  std::string StateFile(const char* name) const { return ReadHostFile(std::string(kFolder) + name); }
  bool StateFileExists(const char* name) const { return HostExists(std::string(kFolder) + name); }

  // A dispatched current call.
  static void Dispatched(CCallRecord& r, int type, const char* id, const char* start = "start") {
    // Changes the record in memory and writes no file. The save time isn't set either; tests that
    // need one set it after this call.
    r.SetState(CALLSTATE_DISPATCHED);
    r.SetType(type);
    r.SetCallId(id);
    r.SetStartName(start);
  }

  std::unique_ptr<CCallData> cd_;
};

TEST_F(CallData, ConstructionDefaults) {
  CCallData& cd = Make();
  EXPECT_EQ(cd.GetCarState(), 3);
  EXPECT_EQ(cd.IsRestState(), 1);
  EXPECT_EQ(cd.GetIconState(), 2);
  EXPECT_EQ(cd.GetCallLogin(), 0);
  EXPECT_EQ(cd.GetCallState(), CALLSTATE_NONE);
  EXPECT_EQ(cd.GetTakeOnCallState(), CALLSTATE_NONE);
  EXPECT_EQ(cd.GetRideStateInit(), 0);
  EXPECT_EQ(cd.GetSmsLock(), 0);
  EXPECT_EQ(cd.GetCallLock(), 0);
  EXPECT_STREQ(cd.GetDriverId(), "");
  EXPECT_STREQ(cd.GetUpdateServer(), "127.0.0.1");
  EXPECT_TRUE(Logged("<I> 업데이트 서버[127.0.0.1]\r\n")) << Log();
  BYTE ip[4] = {9, 9, 9, 9};
  cd.GetCallServerIp(ip, 4);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(ip), 4)), "7f 00 00 01");
  EXPECT_EQ(cd.GetCallServerPort(), 8271);
  EXPECT_EQ(cd.GetCallServerPortField()[0], 0x20);
  EXPECT_EQ(cd.GetCallServerPortField()[1], 0x4F);
  EXPECT_EQ(CDispatchServer::GetPort(), 11030);
}

TEST_F(CallData, ServerAddressFromTheHostSetting) {
  struct Case {
    const char* name;
    const char* host;
    const char* ip;
  };
  // The four address bytes are taken from the dotted groups in order. Extra groups are dropped, a
  // group that isn't there gives 0, and a name gives four zeros, since it isn't looked up here.
  const Case cases[] = {
      {"dotted", "10.20.30.40", "0a 14 1e 28"},
      {"fifth group dropped", "1.2.3.4.5", "01 02 03 04"},
      {"three groups", "192.168.1", "c0 a8 01 00"},
      {"name", "dispatch.example", "00 00 00 00"},
  };
  for (const Case& c : cases) {
    WriteHostFile("\\ResidentFlash\\Velkaris\\Settings.ini",
                  std::string("DispatchHost=") + c.host + "\nDispatchPort=12345\n");
    // The settings file is written first, then the device is set, then the object is built, so
    // that each row's host is in place when the constructor runs.
    platform::test::SetDevice(root_, runtime_);
    CCallData& cd = Make();
    BYTE ip[4] = {};
    cd.GetCallServerIp(ip, 4);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(ip), 4)), c.ip) << c.name;
    // DispatchPort=12345 has no effect on this field, which stays at 8271. The configured port and
    // the full host text, even the parts that don't fit an address, are found in CDispatchServer.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(cd.GetCallServerPortField()), 2)), "20 4f") << c.name;
    char host[CDispatchServer::HOST_SIZE] = {};
    CDispatchServer::GetHost(host, sizeof(host));
    EXPECT_STREQ(host, c.host) << c.name;
    EXPECT_EQ(CDispatchServer::GetPort(), 12345) << c.name;
  }
}

// Null, empty, too long and second texts are ignored; a text that fills its field reads back whole.
TEST_F(CallData, OnceOnlySetters) {
  // Pointers to the setter and getter let the six fields share one sequence of calls. The width is
  // the longest text the field takes, without a NUL.
  struct Case {
    const char* name;
    void (CCallData::*set)(const char*, int);
    const char* (CCallData::*get)() const;
    int width;
    const char* log;
  };
  const Case cases[] = {
      {"phone", &CCallData::SetModemPhoneNum, &CCallData::GetModemPhoneNum, 15, "모뎀 전화번호["},
      {"car digits", &CCallData::SetCarNumberDigits, &CCallData::GetCarNumberDigits, 7, "차량숫자번호["},
      {"car number", &CCallData::SetCarNumber, &CCallData::GetCarNumber, 13, "차량번호["},
      {"modem version", &CCallData::SetModemVersion, &CCallData::GetModemVersion, 63, "모뎀버전["},
      {"model", &CCallData::SetModelName, &CCallData::GetModelName, 30, "모델이름["},
      {"terminal version", &CCallData::SetTerminalVersion, &CCallData::GetTerminalVersion, 10, "단말기버전["},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    // One character over the width. Such a text is refused as a whole, not cut to fit.
    const std::string tooLong(c.width + 1, 'x');
    const std::string full(c.width, '7');
    (cd.*c.set)(nullptr, 3);
    (cd.*c.set)("abc", 0);
    (cd.*c.set)(tooLong.data(), c.width + 1);
    // After three refused calls the field is still empty. The next call succeeds, so a refused
    // text doesn't use up the one chance to set the field.
    EXPECT_STREQ((cd.*c.get)(), "") << c.name;
    (cd.*c.set)(full.data(), c.width);
    // A text of full width has to come back without extra characters behind it, which needs room
    // for a NUL beyond the width.
    EXPECT_EQ(std::string((cd.*c.get)()), full) << c.name;
    (cd.*c.set)("1", 1);
    EXPECT_EQ(std::string((cd.*c.get)()), full) << c.name << ": the first text stays";
    EXPECT_TRUE(Logged(std::string("<I> ") + c.log + full + "]\r\n")) << c.name;
  }
}

// The ID is kept as text and also as a two-byte number, high byte first: "01234" is 1234, or
// 0x04D2, and the largest value is 65535, or 0xFFFF. The row with a NUL inside has length 5 but
// just two characters before the NUL, so it counts as too short.
TEST_F(CallData, DriverIdIsExactlyFiveCharacters) {
  struct Case {
    const char* name;
    const char* text;
    int length;
    const char* id;
    const char* number;
  };
  const Case cases[] = {
      {"five", "01234", 5, "01234", "04 d2"},
      {"four", "1234", 4, "", "00 00"},
      {"six", "123456", 6, "", "00 00"},
      {"five with NUL inside", "12\0" "45", 5, "", "00 00"},
      {"null", nullptr, 5, "", "00 00"},
      {"largest", "65535", 5, "65535", "ff ff"},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    cd.SetDriverId("99999", 5);  // a previous driver is always replaced
    cd.SetDriverId(c.text, c.length);
    EXPECT_STREQ(cd.GetDriverId(), c.id) << c.name;
    // A refused ID clears the number as well as the text, so the previous driver can't stay logged
    // in by half.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(cd.GetDriverNumber()), 2)), c.number) << c.name;
  }
  EXPECT_TRUE(Logged("<I> 운전자 ID[01234]\r\n"));
}

// An occupied first report may come from a terminal started in the middle of a ride. It gives the
// steady OCCUPIED code instead of BOARDED and sets no boarding tick, because the moment of
// boarding isn't known.
TEST_F(CallData, FirstMeterReportIsNeverATransition) {
  CCallData& cd = Make();
  EXPECT_EQ(cd.SetRideState(1), 0);
  EXPECT_EQ(cd.GetRideStateInit(), 1);
  EXPECT_EQ(cd.GetRideState(), 1);
  EXPECT_EQ(cd.IsRideStateChanged(), 0);
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_OCCUPIED);
  EXPECT_EQ(cd.GetBoardingTick(), 0u);
  EXPECT_TRUE(Logged("<I> 초기 승빈차 상태 설정[승차]\r\n"));
}

// A ride from empty to occupied and back, with the server acknowledging each code.
TEST_F(CallData, RideCodeFollowsTheAcknowledgedState) {
  CCallData& cd = Make();
  Dispatched(cd.GetCallRecord(), 2, "240305100000123");
  // Only the presence of this file matters here; its 31 bytes are filler. It should disappear when
  // the end of the ride is acknowledged.
  WriteHostFile("\\ResidentFlash\\Velkaris\\CallID.dat", std::string(31, '1'));
  // This first report makes "empty" the starting point. Without it the SetRideState(1) below would
  // be the first report and no boarding would be seen.
  cd.SetRideState(0);
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_EMPTY);
  EXPECT_EQ(*cd.GetSendGpsAbortFlag(), 0);

  platform::test::AdvanceClock(5000);
  EXPECT_EQ(cd.SetRideState(1), 0);
  // The boarding tick is the clock's value at the report, 100000 + 5000. Boarding also raises the
  // abort flags for the GPS sending and the call information.
  EXPECT_EQ(cd.GetBoardingTick(), 105000u);
  EXPECT_EQ(*cd.GetSendGpsAbortFlag(), 1);
  EXPECT_EQ(*cd.GetCallInfoAbortFlag(), 1);
  EXPECT_EQ(cd.IsRideStateChanged(), 1);
  // The code stays at BOARDED until the server has acknowledged it. After the acknowledgement the
  // known and the reported state agree, and the code turns into the steady OCCUPIED.
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_BOARDED);
  cd.SetRideCodeSent(RIDECODE_BOARDED);
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_OCCUPIED);
  EXPECT_EQ(cd.IsRideStateChanged(), 0);

  // Switched on so that the report of an empty car can be seen to switch it off again, together
  // with the boarding tick.
  cd.SetTakeOnCallManual(1);
  EXPECT_EQ(cd.SetRideState(0), 0);
  EXPECT_EQ(cd.GetRideEnd(), 1);
  EXPECT_EQ(cd.GetBoardingTick(), 0u);
  EXPECT_EQ(cd.GetTakeOnCallManual(), 0);
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_ALIGHTED);
  EXPECT_EQ(cd.IsRideCodeToEmpty(), 1);
  // The call ID outlives the ride itself, because the ALIGHTED code still has to be sent. It is
  // cleared, and CallID.dat deleted, once that code is acknowledged.
  EXPECT_STREQ(cd.GetCallId(), "240305100000123");
  cd.SetRideCodeSent(RIDECODE_ALIGHTED);
  EXPECT_STREQ(cd.GetCallId(), "");
  EXPECT_FALSE(StateFileExists("CallID.dat"));
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_EMPTY);
  EXPECT_TRUE(Logged("<I> 승빈차 전송상태2 [@@@@@ 승차 -> 빈차 @@@@@]\r\n"));
}

// The first report makes "occupied" the acknowledged state. The unknown code 7 is logged and then
// treated as an acknowledgement of "empty", so the occupied car differs from it again and the code
// goes back to BOARDED.
TEST_F(CallData, UnknownRideCodeSentLogsAnErrorAndAcknowledgesEmpty) {
  CCallData& cd = Make();
  cd.SetRideState(1);
  cd.SetRideCodeSent(7);
  EXPECT_TRUE(Logged("<E> 승빈차 전송상태 전송 오류[7]\r\n"));
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_BOARDED);
}

TEST_F(CallData, BoardingDuringDispatchIsReported) {
  CCallData& cd = Make();
  cd.SetRideState(0);
  cd.GetCallRecord().SetState(CALLSTATE_DISPATCHING);
  // The return value 1 marks boarding while a dispatch is still under way. The second call gives
  // 0: the car was already occupied and the call is by now dispatched.
  EXPECT_EQ(cd.SetRideState(1), 1);
  cd.GetCallRecord().SetState(CALLSTATE_DISPATCHED);
  EXPECT_EQ(cd.SetRideState(1), 0);
  cd.ClearCallInfoAbort();
  // Clearing the flag isn't enough while the car is occupied, since the check looks at the ride
  // state too. It gives 0 once the car is empty.
  EXPECT_EQ(cd.CheckCallInfoAbort(), 1) << "occupied";
  cd.SetRideState(0);
  EXPECT_EQ(cd.CheckCallInfoAbort(), 0);
}

// Before any meter report the code waits up to 3 s, three times per run; later calls return at once.
TEST_F(CallData, RideCodeWaitsForTheFirstReportThreeTimes) {
  CCallData& cd = Make();
  for (int i = 0; i < 3; i++) {
    // The wait runs on the manual clock, so its length can be compared exactly. No meter report
    // comes during it, and the code falls back to EMPTY.
    const DWORD before = GetTickCount();
    EXPECT_EQ(cd.GetRideCode(), RIDECODE_EMPTY);
    EXPECT_EQ(GetTickCount() - before, 3000u) << "wait " << i;
  }
  const DWORD before = GetTickCount();
  EXPECT_EQ(cd.GetRideCode(), RIDECODE_EMPTY);
  EXPECT_EQ(GetTickCount() - before, 0u);
}

// The argument picks the flag: 0 for the current call, 1 for the take-on call. Setting one leaves
// the other as it was, while clearing resets both.
TEST_F(CallData, SendGpsAbortFlags) {
  CCallData& cd = Make();
  cd.SetSendGpsAbort(0);
  EXPECT_EQ(*cd.GetSendGpsAbortFlag(), 1);
  EXPECT_EQ(*cd.GetTakeOnSendGpsAbortFlag(), 0);
  cd.SetSendGpsAbort(1);
  EXPECT_EQ(*cd.GetTakeOnSendGpsAbortFlag(), 1);
  cd.ClearSendGpsAbort();
  EXPECT_EQ(*cd.GetSendGpsAbortFlag(), 0);
  EXPECT_EQ(*cd.GetTakeOnSendGpsAbortFlag(), 0);
}

// The take-on gate: TYPE, login, occupancy, manual switch and TIME after boarding.
TEST_F(CallData, TakeOnGate) {
  // Type 1 opens the service by itself once the time has passed. Type 2 needs the manual switch
  // and otherwise just makes an offer after that time. Type 0 keeps it closed. With a time of 3
  // minutes the limit is 180000 ms and must be exceeded, so 180000 gives nothing and 180001 opens.
  struct Case {
    const char* name;
    int login, type, occupied, manual, wasActive;
    DWORD afterBoardingMs;
    bool passStarted;
    int result, offer, started, activeAfter;
  };
  const Case cases[] = {
      {"not logged in", 0, 1, 1, 0, 1, 200000, true, 0, 0, 0, 0},
      {"auto before time", 1, 1, 1, 0, 0, 180000, true, 0, 0, 0, 0},
      {"auto after time", 1, 1, 1, 0, 0, 180001, true, 1, 0, 1, 1},
      {"auto without outStarted", 1, 1, 1, 0, 0, 180001, false, 0, 0, 0, 0},
      {"auto already active", 1, 1, 1, 0, 1, 180001, true, 1, 0, 0, 1},
      {"auto empty", 1, 1, 0, 0, 1, 500000, true, 0, 0, 0, 0},
      {"manual switch on", 1, 2, 1, 1, 0, 0, true, 1, 0, 1, 1},
      {"manual offer after time", 1, 2, 1, 0, 0, 180001, true, 0, 1, 0, 0},
      {"manual no offer before time", 1, 2, 1, 0, 0, 179999, true, 0, 0, 0, 0},
      {"manual active without switch", 1, 2, 1, 0, 1, 500000, true, 0, 0, 0, 0},
      {"manual empty", 1, 2, 0, 1, 0, 500000, true, 0, 0, 0, 0},
      {"off", 1, 0, 1, 1, 1, 500000, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CCallData& cd = Make();
    cd.SetTakeOnCallType(c.type);
    cd.SetTakeOnCallTime(3);
    cd.SetCallLogin(c.login);
    // The row's own state has to be the second report. Had it been the first, it would not count
    // as boarding and the time would have no start.
    cd.SetRideState(0);
    cd.SetRideState(c.occupied);
    if (c.wasActive) {
      // Open the service through the automatic rule, then switch to the case's own setting.
      cd.SetTakeOnCallType(1);
      // The row's login is kept aside because the service can be opened only while logged in. It
      // is put back before the checked call.
      const int login = cd.GetCallLogin();
      cd.SetCallLogin(1);
      // A row that ends with an empty car still has to board first, as the service doesn't open
      // otherwise. The ride is ended again below, once the service is active.
      if (!c.occupied) cd.SetRideState(1);
      platform::test::AdvanceClock(180001);
      int started = 0;
      // An ASSERT, because a row that expects an active service to close would prove nothing if it
      // had never opened.
      ASSERT_EQ(cd.CheckTakeOnCall(nullptr, &started), 1) << c.name;
      cd.SetCallLogin(login);
      cd.SetTakeOnCallType(c.type);
      if (!c.occupied) cd.SetRideState(0);
      // This time comes on top of the 180001 ms already passed, so an occupied row that was active
      // is well past the limit whatever its own value says.
      platform::test::AdvanceClock(c.afterBoardingMs);
    } else {
      platform::test::AdvanceClock(c.afterBoardingMs);
    }
    // Set last, because the report of an empty car clears the switch. Set any earlier, it would be
    // lost in the "manual empty" row.
    cd.SetTakeOnCallManual(c.manual);
    int offer = 0, started = 0;
    // Opening the service needs a place to report the start. With a null pointer the result stays
    // 0 although the time has passed, so a caller that can't handle the start doesn't trigger it.
    EXPECT_EQ(cd.CheckTakeOnCall(&offer, c.passStarted ? &started : nullptr), c.result) << c.name;
    EXPECT_EQ(offer, c.offer) << c.name;
    // The start is reported on the call that opens the service and not again while it stays
    // active, as the "auto already active" row shows.
    EXPECT_EQ(started, c.started) << c.name;
    EXPECT_EQ(cd.GetTakeOnActive(), c.activeAfter) << c.name;
  }
  EXPECT_TRUE(Logged("<I> 승차중배차[시작]\r\n"));
  EXPECT_TRUE(Logged("<I> 승차중배차[종료]\r\n"));
}

// Boarding just before the tick counter wraps: TIME is measured as a tick difference.
TEST_F(CallData, TakeOnTimeAcrossTheTickWrap) {
  SYSTEMTIME utc = {};
  utc.wYear = 2024;
  utc.wMonth = 3;
  utc.wDay = 5;
  utc.wHour = 1;
  // Replaces the clock from SetUp before the object is built. The tick starts 60001 ms before it
  // wraps to 0, so boarding falls on a very large tick value.
  platform::test::UseManualClock(utc, 0xFFFFFFFFu - 60000u);
  CCallData& cd = Make();
  cd.SetTakeOnCallType(1);
  cd.SetTakeOnCallTime(3);
  cd.SetCallLogin(1);
  cd.SetRideState(0);
  cd.SetRideState(1);
  int started = 0;
  platform::test::AdvanceClock(30000);  // before the wrap
  EXPECT_EQ(cd.CheckTakeOnCall(nullptr, &started), 0);
  // Two minutes after boarding the counter stands at 59999, far below the boarding tick. The
  // unsigned difference is still 120000, which is under the limit. Comparing the ticks directly
  // would go wrong here.
  platform::test::AdvanceClock(90000);  // past the wrap, 2 minutes after boarding
  EXPECT_EQ(cd.CheckTakeOnCall(nullptr, &started), 0);
  // Now 180001 ms have passed since boarding, one more than the limit.
  platform::test::AdvanceClock(60001);
  EXPECT_EQ(cd.CheckTakeOnCall(nullptr, &started), 1);
  EXPECT_EQ(started, 1);
}

// Promotion needs an empty car, a take-on call that is really dispatched, and a login. One row
// breaks each condition and must leave the current call and the take-on file as they were.
TEST_F(CallData, PromoteTakeOnCall) {
  struct Case {
    const char* name;
    int occupied, takeOnState, login, promoted;
  };
  const Case cases[] = {
      {"promoted", 0, CALLSTATE_DISPATCHED, 1, 1},
      {"occupied", 1, CALLSTATE_DISPATCHED, 1, 0},
      {"take-on dispatching", 0, CALLSTATE_DISPATCHING, 1, 0},
      {"logged out", 0, CALLSTATE_DISPATCHED, 0, 0},
  };
  for (const Case& c : cases) {
    // Written anew for each row because a promotion deletes it. The zero bytes are never looked
    // at; the test asks just whether the file is still there.
    WriteHostFile("\\ResidentFlash\\Velkaris\\CallDataTakeOn.dat", std::string(1120, '\0'));
    CCallData& cd = Make();
    cd.SetCallLogin(c.login);
    cd.SetRideState(c.occupied);
    // The current call is itself dispatched, which doesn't prevent the promotion: the take-on call
    // overwrites it.
    Dispatched(cd.GetCallRecord(), 2, "OLD");
    CCallRecord& t = cd.GetTakeOnCallRecord();
    Dispatched(t, 7, "TAKEON000000001", "take-on start");
    // Has to follow Dispatched(), which sets the state to dispatched for any row.
    t.SetState(c.takeOnState);
    t.SetSaveTime("20240305095900");
    EXPECT_EQ(cd.PromoteTakeOnCall(), c.promoted) << c.name;
    if (!c.promoted) {
      EXPECT_STREQ(cd.GetCallId(), "OLD") << c.name;
      EXPECT_TRUE(StateFileExists("CallDataTakeOn.dat")) << c.name;
      continue;
    }
    EXPECT_STREQ(cd.GetCallId(), "TAKEON000000001");
    EXPECT_STREQ(cd.GetCallStartName(), "take-on start");
    EXPECT_EQ(cd.GetCallState(), CALLSTATE_DISPATCHED);
    // The take-on call is moved, not copied. Its record is emptied including the ID, so the same
    // call can't be promoted or restored a second time.
    EXPECT_EQ(cd.GetTakeOnCallState(), CALLSTATE_NONE);
    EXPECT_STREQ(cd.GetTakeOnCallId(), "");
    EXPECT_STREQ(cd.GetTakeOnCallStartName(), "");
    EXPECT_FALSE(StateFileExists("CallDataTakeOn.dat"));
    const std::string saved = StateFile("CallData.dat");
    ASSERT_EQ(saved.size(), 1120u);
    // The promoted call is already on the device as the current one, with state 1 and the take-on
    // call's type 7, so a restart after the promotion finds it there.
    EXPECT_EQ(Hex(saved.substr(0, 2)), "01 07");
    EXPECT_EQ(saved.substr(24, 14), std::string("take-on start\0", 14));
    EXPECT_EQ(saved.substr(552, 16), std::string("TAKEON000000001\0", 16));
  }
}

// Clearing leaves some fields in place. The save time stays in both records, and the ID stays too
// unless the type is 9; state, type and phone are reset in each case.
TEST_F(CallData, ClearingRecords) {
  CCallData& cd = Make();
  struct Case {
    const char* name;
    int type;
    const char* idAfter;
  };
  const Case cases[] = {{"tour reservation", 9, ""}, {"accept type", 2, "ID"}, {"tour", 10, "ID"}};
  for (const Case& c : cases) {
    for (int takeOn = 0; takeOn < 2; takeOn++) {
      CCallRecord& r = takeOn ? cd.GetTakeOnCallRecord() : cd.GetCallRecord();
      Dispatched(r, c.type, "ID");
      r.SetSaveTime("20240305100000");
      r.SetPhone("0101234");
      // Set before each clearing to show who resets it: clearing the current record does, clearing
      // the take-on record doesn't.
      cd.SetDispatching(1);
      if (takeOn)
        cd.ClearTakeOnCallRecord();
      else
        cd.ClearCallRecord();
      EXPECT_STREQ(r.GetCallId(), c.idAfter) << c.name << takeOn;
      EXPECT_STREQ(r.GetSaveTime(), "20240305100000") << c.name << takeOn;
      EXPECT_EQ(r.GetState(), CALLSTATE_NONE) << c.name << takeOn;
      EXPECT_EQ(r.GetType(), 0) << c.name << takeOn;
      EXPECT_STREQ(r.GetPhone(), "") << c.name << takeOn;
      EXPECT_EQ(cd.GetDispatching(), takeOn ? 1 : 0) << c.name << takeOn;
    }
  }
  // The deferred record is cleared completely. Its ID goes although type 2 would keep it in the
  // other two records, and the dispatching flag is reset too.
  Dispatched(cd.GetDeferredCallRecord(), 2, "DEFERRED");
  cd.SetDispatching(1);
  cd.ClearDeferredCallRecord();
  EXPECT_STREQ(cd.GetDeferredCallRecord().GetCallId(), "");
  EXPECT_EQ(cd.GetDispatching(), 0);

  Dispatched(cd.GetCallRecord(), 2, "CUR");
  Dispatched(cd.GetTakeOnCallRecord(), 9, "TAKE");
  // Each record is judged by its own type. The take-on call has type 9 and is cleared with its ID,
  // while the current call of type 2 stays dispatched.
  cd.ClearTourReserveCall();
  EXPECT_EQ(cd.GetCallState(), CALLSTATE_DISPATCHED);
  EXPECT_EQ(cd.GetTakeOnCallState(), CALLSTATE_NONE);
  EXPECT_STREQ(cd.GetTakeOnCallId(), "");
}

// The same type number can mean different things in the two records: 13 counts as an accept call
// in the current record but not in the take-on one. The "[T]" check looks at the current call
// alone, whereas the voucher check accepts "[V]" in either.
TEST_F(CallData, CallKinds) {
  struct Case {
    const char* name;
    int type, takeOnType;
    const char *start, *takeOnStart;
    int accept, tourReserve, tour, tCall, voucher;
  };
  const Case cases[] = {
      {"current 13 accepts", 13, 0, "", "", 1, 0, 0, 0, 0},
      {"take-on 13 is forced", 0, 13, "", "", 0, 0, 0, 0, 0},
      {"take-on 11", 0, 11, "", "", 1, 0, 1, 0, 0},
      {"current 1 forced", 1, 3, "", "", 0, 0, 0, 0, 0},
      {"tour reservation", 9, 0, "", "", 1, 1, 1, 0, 0},
      {"tour 10", 10, 0, "", "", 0, 0, 1, 0, 0},
      {"take-on 9", 0, 9, "", "", 1, 1, 1, 0, 0},
      {"T call", 2, 0, "[T]station", "", 1, 0, 0, 1, 0},
      {"T only for current", 0, 0, "", "[T]x", 0, 0, 0, 0, 0},
      {"voucher current", 0, 0, "[V]x", "", 0, 0, 0, 0, 1},
      {"voucher take-on", 0, 0, "", "[V]x", 0, 0, 0, 0, 1},
      {"prefix not at start", 0, 0, " [V]x", "", 0, 0, 0, 0, 0},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    // Both records are set in each row, as the object is shared and a kind left over from the row
    // before would change the result.
    cd.GetCallRecord().SetType(c.type);
    cd.GetCallRecord().SetStartName(c.start);
    cd.GetTakeOnCallRecord().SetType(c.takeOnType);
    cd.GetTakeOnCallRecord().SetStartName(c.takeOnStart);
    EXPECT_EQ(cd.IsAcceptTypeCall(), c.accept) << c.name;
    EXPECT_EQ(cd.IsTourReserveCall(), c.tourReserve) << c.name;
    EXPECT_EQ(cd.IsTourCall(), c.tour) << c.name;
    EXPECT_EQ(cd.IsTCall(), c.tCall) << c.name;
    EXPECT_EQ(cd.IsVoucherCall(), c.voucher) << c.name;
  }
  const char* const app[] = {"[T]a", "[A]a", "[중]a", "[V]a", "[H]a", "[후]a", "[강]a"};
  for (const char* s : app) EXPECT_EQ(CCallData::IsAppCallStartName(s), 1) << s;
  // The prefix must match exactly: a lower-case letter, an unknown letter, or a bracket that is
  // not opened or not closed makes it an ordinary name.
  const char* const notApp[] = {"", "[X]a", "T]a", "[t]a", "[중"};
  for (const char* s : notApp) EXPECT_EQ(CCallData::IsAppCallStartName(s), 0) << s;
}

// The comparison runs over the length of the record's own ID, so "A1" matches a cancel text
// "A1XYZ", but "A12" doesn't match "A1". An empty ID never matches, which keeps an empty cancel
// text from cancelling a call. One dispatched record is enough for both IDs to be compared.
TEST_F(CallData, CheckCallCancelID) {
  struct Case {
    const char* name;
    int state, takeOnState;
    const char *id, *takeOnId, *cancel;
    int result;
  };
  const Case cases[] = {
      {"null", 1, 1, "A1", "B1", nullptr, 0},
      {"equal", 1, 4, "A1", "", "A1", 1},
      {"prefix match", 1, 4, "A1", "", "A1XYZ", 1},
      {"shorter id", 1, 4, "A12", "", "A1", 0},
      {"no record dispatched", 3, 4, "A1", "", "A1", 0},
      {"both ids empty", 1, 1, "", "", "", 0},
      {"take-on id", 4, 1, "A1", "B1", "B1", 1},
      {"current id while only take-on dispatched", 3, 1, "A1", "B1", "A1", 1},
      {"other id", 1, 1, "A1", "B1", "C1", 0},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    cd.GetCallRecord().SetState(c.state);
    cd.GetCallRecord().SetCallId(c.id);
    cd.GetTakeOnCallRecord().SetState(c.takeOnState);
    cd.GetTakeOnCallRecord().SetCallId(c.takeOnId);
    EXPECT_EQ(cd.CheckCallCancelID(c.cancel), c.result) << c.name;
  }
  EXPECT_TRUE(Logged("<I> CCallData::CheckCallCancelID 콜ID[A1] 취소\r\n"));
  EXPECT_TRUE(Logged("<I> CCallData::CheckCallCancelID 승차중배차 콜ID[B1] 취소\r\n"));
}

// Lock codes on both bytes: what is locked and which message shows.
TEST_F(CallData, ServiceLocks) {
  // The two lock bytes are combined for the call and card checks, while the code comes from the
  // call lock when both are set. With SMS 1 and call 2 the code is 2, both services are locked,
  // and the text is the one for a call stop. An unknown code such as 7 is reported but locks
  // nothing.
  struct Case {
    const char* name;
    int sms, call;
    int code, callLocked, cardLocked, stopped;
    const char* text;
  };
  const Case cases[] = {
      {"none", 0, 0, 0, 0, 0, 0, ""},
      {"call stop by sms", 1, 0, 1, 1, 0, 0, "콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
      {"card stop", 0, 2, 2, 0, 1, 0, "카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
      {"call and card", 3, 0, 3, 1, 1, 1, "콜과 카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
      {"card only", 0, 4, 4, 1, 0, 0, "카드결제 서비스만 가능합니다. 콜 센터로 문의바랍니다."},
      {"torvik by sms", 9, 0, 9, 1, 0, 1, "콜과 토르빅 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
      {"call lock wins the code", 1, 2, 2, 1, 1, 0, "콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
      {"unknown code", 7, 0, 7, 0, 0, 0, ""},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    cd.SetSmsLock(c.sms);
    cd.SetCallLock(c.call);
    EXPECT_EQ(cd.GetServiceLockCode(), c.code) << c.name;
    EXPECT_EQ(cd.IsCallServiceLocked(), c.callLocked) << c.name;
    EXPECT_EQ(cd.IsCardServiceLocked(), c.cardLocked) << c.name;
    EXPECT_EQ(cd.IsServiceStopped(), c.stopped) << c.name;
    EXPECT_STREQ(cd.GetServiceLockText(), c.text) << c.name;
  }
}

TEST_F(CallData, ResumeOnOneLockClearsTheOther) {
  CCallData& cd = Make();
  cd.SetSmsLock(9);
  EXPECT_EQ(StateFile("disp_control.cfg"), "\x09");
  EXPECT_EQ(cd.IsCallServiceLocked(), 1);
  // Code 5 resumes service from either side. Given to the call lock, it also resets the SMS lock
  // and deletes its file, so the lock doesn't return at the next start.
  cd.SetCallLock(5);
  EXPECT_EQ(cd.GetSmsLock(), 0);
  EXPECT_EQ(cd.IsCallServiceLocked(), 0);
  EXPECT_FALSE(StateFileExists("disp_control.cfg"));
  EXPECT_STREQ(cd.GetServiceLockText(), "콜과 카드결제 서비스가 시작되었습니다.");

  cd.SetCallLock(1);
  cd.SetSmsLock(2);
  // Makes sure the file is there before the resume, so that its absence below means it was
  // deleted.
  ASSERT_TRUE(StateFileExists("disp_control.cfg"));
  cd.SetSmsLock(5);
  EXPECT_EQ(cd.GetCallLock(), 0);
  EXPECT_FALSE(StateFileExists("disp_control.cfg"));
  EXPECT_NE(Log().find("<I> CCallData::SetCallLock["), std::string::npos);
  EXPECT_NE(Log().find("] 콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다.\r\n"), std::string::npos);
}

TEST_F(CallData, SmsLockSurvivesARestart) {
  Make().SetSmsLock(3);
  // The first object still exists while this one is built, so the code 3 must have been written by
  // SetSmsLock() itself. It comes back as the SMS lock and leaves the call lock at 0.
  CCallData& cd = Make();
  EXPECT_EQ(cd.GetSmsLock(), 3);
  EXPECT_EQ(cd.GetCallLock(), 0);
}

// Rest covers states 3 and 5, and positions are sent in states 1 to 6. The value 255 stands in the
// table to show that a state outside the known ones answers 0 everywhere.
TEST_F(CallData, VehicleStates) {
  struct Case {
    int state, rest, external, seven, gps;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}, {3, 1, 0, 0, 1}, {4, 0, 0, 0, 1},
      {5, 1, 0, 0, 1}, {6, 0, 1, 0, 1}, {7, 0, 0, 1, 0}, {8, 0, 0, 0, 0}, {255, 0, 0, 0, 0},
  };
  CCallData& cd = Make();
  for (const Case& c : cases) {
    cd.SetCarState(c.state);
    cd.SetGpsReport(30, 10, 1);
    EXPECT_EQ(cd.IsRestState(), c.rest) << c.state;
    EXPECT_EQ(cd.IsExternalCallState(), c.external) << c.state;
    EXPECT_EQ(cd.IsCarState7(), c.seven) << c.state;
    EXPECT_EQ(cd.IsGpsSendState(), c.gps) << c.state;
    // The last argument switches the reports off, and that overrides the vehicle state: even the
    // states that send positions give 0 now.
    cd.SetGpsReport(30, 10, 0);
    EXPECT_EQ(cd.IsGpsSendState(), 0) << c.state << " reports off";
  }
}

// Type 7 lies between two known types and still has no text of its own, so it gets the same answer
// as 0.
TEST_F(CallData, CallInfoTypeTexts) {
  const struct {
    int type;
    const char* text;
  } cases[] = {{1, "콜접수승인"}, {2, "콜접수취소"}, {3, "콜접수자동취소"}, {4, "탑승성공"}, {5, "탑승실패"},
               {6, "콜접수승인 후 배차취소"}, {7, "알수없음"}, {8, "콜접수승인 후 배차승인"}, {0, "알수없음"}};
  CCallData& cd = Make();
  for (const auto& c : cases) EXPECT_STREQ(cd.GetCallInfoTypeText(c.type), c.text) << c.type;
}

TEST_F(CallData, CallRecordLogBlock) {
  CCallData& cd = Make();
  CCallRecord& r = cd.GetCallRecord();
  Dispatched(r, 13, "240305100000123", "[T]서울역");
  r.SetPhone("01099998888");
  r.SetPhoneDisplay(1);
  r.SetStartPos(4572613, 1352265);
  r.SetArrivalName("시청");
  r.SetAdditionalFee("1000");
  r.SetMemo("빠른배차");
  cd.LogCallRecord();
  // Type 13 is logged as an accepted call for the current record and as a forced one for the
  // take-on record. State 7 is unknown and is logged with the text for no call information.
  cd.GetTakeOnCallRecord().SetType(13);
  cd.GetTakeOnCallRecord().SetState(7);
  cd.LogTakeOnCallRecord();
  const char* const lines[] = {
      "<I> ########################### 콜정보 ###########################\r\n",
      "<I> 콜진행상황[배차성공]\r\n",
      "<I> 콜ID[240305100000123] 콜타입[접수][13]\r\n",
      "<I> 전화번호[01099998888] 표출여부[표출] 음성통화[불가능]\r\n",
      "<I> 출발지 이름[[T]서울역] 경도[4572613] 위도[1352265]\r\n",
      "<I> 목적지 이름[시청] 경도[0] 위도[0]\r\n",
      "<I> 추가요금[1000] 메모[빠른배차]\r\n",
      "<I> ########################### 승차중배차정보 ###########################\r\n",
      "<I> 콜진행상황[콜정보없음]\r\n",
      "<I> 콜ID[] 콜타입[강제][13]\r\n",
  };
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : lines) {
    // Each search starts where the line before was found, so the lines must appear in this order,
    // though others may stand between them. After a miss the position stays, and the remaining
    // lines are still checked.
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(CallData, VoucherCalls) {
  CCallData& cd = Make();
  // Set early because the car number is copied into the voucher along with the meter data, as the
  // last check of this test shows.
  cd.SetCarNumber("서울12가3456", 12);
  // Not a voucher call: the record is reset.
  cd.GetVoucherRecord().SetVoucher("x", "y", 1, "", "", "", "");
  cd.SetVoucherCall(1, 0);
  EXPECT_EQ(cd.GetVoucherRecord().IsPending(), 0);
  EXPECT_EQ(cd.GetVoucherRouteGuide(), 0);

  CCallRecord& r = cd.GetCallRecord();
  Dispatched(r, 2, "240305100000123", "[V]start");
  // The voucher takes its dispatch time from the call's save time, so the save time has to be set
  // before SetVoucherCall().
  r.SetSaveTime("20240305100000");
  r.SetArrivalName("dest");
  cd.SetVoucherCall(1, 0);
  const std::string saved = StateFile("VoucherData.dat");
  ASSERT_EQ(saved.size(), 584u);
  // The 15-character call ID gets "20" in front, which makes 17 characters. The field has 16, so
  // the final 3 is cut off.
  EXPECT_EQ(saved.substr(65, 16), std::string("20240305100000123", 16));
  EXPECT_EQ(saved.substr(81, 14), "20240305100000");
  EXPECT_EQ(saved[95], 1);
  EXPECT_EQ(saved.substr(111, 9), std::string("[V]start\0", 9));
  EXPECT_EQ(cd.GetVoucherRecord().IsPending(), 1);
  EXPECT_EQ(cd.GetVoucherRouteGuide(), 1);
  cd.SetVoucherRouteGuide(0);
  EXPECT_EQ(cd.GetVoucherRouteGuide(), 0);
  EXPECT_TRUE(Logged("<I> Voucher Call 길안내[해제]\r\n"));

  // A take-on voucher call while the first one waits for its payment data changes nothing.
  Dispatched(cd.GetTakeOnCallRecord(), 2, "240305101500999", "[V]other");
  // A copy of the whole image is taken, because the getter returns a pointer into the record and
  // comparing that with itself would prove nothing.
  const std::string before(reinterpret_cast<const char*>(cd.GetVoucherRecord().GetImage()), 584);
  cd.SetVoucherCall(1, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cd.GetVoucherRecord().GetImage()), 584), before);
  EXPECT_TRUE(Logged("<I> 기존 Voucher Call이 있으므로 승차중배차 Voucher Call 보고 안함\r\n"));

  // The meter data goes to offset 381 and the car number to 367, where "서울12가3456" takes 12 bytes.
  // The voucher is saved again straight away, so the file already holds both.
  cd.SetVoucherMeterData(std::string(117, '0').data(), 117);
  EXPECT_EQ(cd.GetVoucherRecord().HasMeterData(), 1);
  const std::string withMeter = StateFile("VoucherData.dat");
  ASSERT_EQ(withMeter.size(), 584u);
  EXPECT_EQ(withMeter.substr(381, 117), std::string(117, '0'));
  EXPECT_EQ(withMeter.substr(367, 12), "서울12가3456");
}

// The counters are raised before the login so that their reset can be seen. After 61 seconds the
// login time is 10:01:01 and the tick is 100000 + 61000; both come from the same call.
TEST_F(CallData, LoginTimeAndCounters) {
  CCallData& cd = Make();
  cd.IncBoardingSuccess();
  cd.IncBoardingFail();
  platform::test::AdvanceClock(61000);
  EXPECT_EQ(cd.SetLoginTime(), 161000u);
  EXPECT_STREQ(cd.GetLoginTime(), "2024/03/05 10:01:01");
  EXPECT_EQ(cd.GetLoginTick(), 161000u);
  EXPECT_EQ(cd.GetBoardingSuccessCount(), 0);
  EXPECT_EQ(cd.GetBoardingFailCount(), 0);
  cd.IncBoardingSuccess();
  EXPECT_EQ(cd.GetBoardingSuccessCount(), 1);
}

TEST_F(CallData, NoticeState) {
  CCallData& cd = Make();
  EXPECT_EQ(cd.IsSmsPresent(), 0);
  // With no notice yet, both dates are empty and therefore equal, which counts as seen. A new
  // notice changes one of them, until SetLastSmsDate() makes them equal again.
  EXPECT_EQ(cd.IsSmsDateSeen(), 1);
  cd.SetSms("20240305093000", 14, "hello", 5);
  EXPECT_EQ(cd.IsSmsPresent(), 1);
  EXPECT_EQ(cd.GetSmsToday(), 1);
  EXPECT_EQ(cd.IsSmsDateSeen(), 0);
  cd.SetLastSmsDate();
  EXPECT_EQ(cd.IsSmsDateSeen(), 1);
  // An empty text means that no notice is present, even though it has a date. The date is the day
  // before the clock's, so the today flag is cleared too.
  cd.SetSms("20240304093000", 14, "", 0);
  EXPECT_EQ(cd.IsSmsPresent(), 0);
  EXPECT_EQ(cd.GetSmsToday(), 0);
  // A date that fills its field stays bounded.
  cd.SetSms(std::string(40, '2').data(), 40, "t", 1);
  // Of the 40 characters given, the first 16 are kept, and reading them back must stop there
  // although they fill the field.
  EXPECT_EQ(std::string(cd.GetSmsDate()), std::string(16, '2'));

  cd.SetPoiResult();
  EXPECT_EQ(cd.CheckPoiResult(), 1);
  EXPECT_EQ(cd.CheckPoiResult(), 0) << "read once";

  cd.SetWaitArea(513, 1, 7, std::string(40, 'w').data(), 40);
  EXPECT_EQ(cd.GetWaitAreaCode(), 513);
  // The area name is cut to 33 characters in the same way; the longer text isn't refused as a
  // whole.
  EXPECT_EQ(std::string(cd.GetWaitAreaName()), std::string(33, 'w'));
  cd.ClearWaitArea();
  EXPECT_EQ(cd.GetWaitAreaCode(), 0);
  EXPECT_EQ(cd.GetWaitAreaRegistered(), 0);
  EXPECT_EQ(cd.GetWaitAreaNumber(), 0);
  EXPECT_STREQ(cd.GetWaitAreaName(), "");
}

}  // namespace
