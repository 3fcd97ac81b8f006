// The call-data object's state files: the bytes each save leaves on the device, and which files a
// restart takes back by their size and age rules (stamps are literals relative to the clock).
#include <gtest/gtest.h>

#include <string>

#include "CallDataFixture.h"

namespace {

using velk::test::CallDataFixture;
using velk::test::Hex;
using velk::test::kNow;
using velk::test::Le32;
using velk::test::Put;

// Adds nothing to the fixture, whose Data() builds the object on first use. Bytes that the
// constructor should find on the device therefore have to be put there before the first Data()
// call, or before the first one after Restart().
class CallDataFilesTest : public CallDataFixture {};

// A call record image of `size` bytes with the fields the load rules look at.
std::string RecordImage(int state, const std::string& callId, const std::string& saveTime, size_t size = 1120) {
  // The image is built at its full 1120 bytes and cut as the last step. Put() uses
  // std::string::replace, which throws when the offset lies beyond the end, so cutting first would
  // break the short rows. A size of 0 gives an empty file.
  std::string image(1120, '\0');
  image[0] = static_cast<char>(state);
  image[1] = 2;
  Put(image, 24, "[T]서울역");
  Put(image, 552, callId);
  Put(image, 568, saveTime);
  Put(image, 608, "memo");
  return image.substr(0, size);
}

// Sets the same values each time apart from the start name and the ID, which the tests use to tell
// two calls apart. It leaves the save time alone, so a stamp found in a file afterwards came from
// the save.
void FillCall(CCallRecord& r, const char* pszStart, const char* pszId) {
  r.SetState(CALLSTATE_DISPATCHED);
  r.SetType(2);
  r.SetPhone("01012345678");
  r.SetPhoneDisplay(1);
  r.SetStartName(pszStart);
  r.SetStartPos(4572613, 1352265);
  r.SetArrivalName("강남역");
  r.SetArrivalPos(4572700, 1352300);
  r.SetCallId(pszId);
  r.SetReserveTime("2026/12/19 11:00");
  r.SetVoiceCall(1);
  r.SetMemo("문 앞");
  r.SetAdditionalFee("1000");
}

// Runs both records through the same byte checks, so the two files must share one layout. The
// expected lengths count two bytes for each Hangul syllable: "강남역" and its NUL take 7 bytes, "문 앞"
// with its space and NUL takes 6.
TEST_F(CallDataFilesTest, CallRecordFilesHoldTheRecordStampedNow) {
  struct Case {
    const char* name;
    const char* file;
    bool takeOn;
  } cases[] = {{"current call", "CallData.dat", false}, {"take-on call", "CallDataTakeOn.dat", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallRecord& r = c.takeOn ? Data().GetTakeOnCallRecord() : Data().GetCallRecord();
    FillCall(r, "[T]서울역", "2612190930150AB");
    if (c.takeOn)
      Data().SaveCallDataTakeOnFile();
    else
      Data().SaveCallDataFile();
    std::string f = State(c.file);
    ASSERT_EQ(f.size(), 1120u);
    // State 1 and type 2 take one byte each, the phone digits follow as text from offset 2 with
    // zeros up to offset 19, and the display flag is a four-byte little-endian word at 20.
    EXPECT_EQ(Hex(f.substr(0, 24)), "01 02 30 31 30 31 32 33 34 35 36 37 38 00 00 00 00 00 00 00 01 00 00 00");
    // The name is compared over its whole 256 bytes, so leftovers behind the text would fail the
    // test as well as a wrong name. The field ends at 24 + 256 = 280, where the start position
    // begins.
    EXPECT_EQ(f.substr(24, 256), std::string("[T]서울역") + std::string(256 - std::string("[T]서울역").size(), '\0'));
    // The position is two little-endian words: 4572613 is 0x0045C5C5, stored as c5 c5 45 00, and
    // 1352265 is 0x0014A249, stored as 49 a2 14 00.
    EXPECT_EQ(Hex(f.substr(280, 8)), "c5 c5 45 00 49 a2 14 00");
    EXPECT_EQ(f.substr(288, 7), std::string("강남역") + '\0');
    EXPECT_EQ(Hex(f.substr(544, 8)), "1c c6 45 00 6c a2 14 00");
    EXPECT_EQ(f.substr(552, 16), std::string("2612190930150AB\0", 16));
    // FillCall set no save time, so this stamp is the clock's 10:00:00 written during the save. It
    // takes 15 bytes with its NUL, which puts the reserve time at 568 + 15 = 583.
    EXPECT_EQ(f.substr(568, 15), std::string("20261219100000\0", 15));
    EXPECT_EQ(f.substr(583, 18), std::string("2026/12/19 11:00\0\0", 18));
    // Three zero bytes at 601 to 603 come before the voice-call word, which starts at 604, a
    // multiple of four.
    EXPECT_EQ(Hex(f.substr(601, 7)), "00 00 00 01 00 00 00");
    EXPECT_EQ(f.substr(608, 6), std::string("문 앞") + '\0');
    EXPECT_EQ(f.substr(864, 5), std::string("1000\0", 5));
    // The start name here begins with "[T]". The copy into the deferred payment file is made for a
    // "[후]" call, so neither of these saves may create it.
    EXPECT_FALSE(HasState("DefferredPayment.dat"));
  }
  EXPECT_EQ(Data().GetAppCall(), 1) << "a \"[T]\" start name marks an app call";
  EXPECT_NE(Log().find("<I> AppCall[설정]"), std::string::npos);
}

// A record comes back when the file has at least 608 bytes, the state byte is 1 and the save time
// is later than the cut-off. The comparison is strict: 09:45:01 is taken and 09:45:00 is not. Both
// files are put through the same rows.
TEST_F(CallDataFilesTest, RecordFilesAreRestoredByTheirSizeAgeAndState) {
  // Cut-off 15 minutes back: 09:45:00.
  struct Case {
    const char* name;
    int state;
    const char* saveTime;
    size_t size;
    int restored;
  } cases[] = {
      {"whole, 10 minutes old", 1, "20261219095000", 1120, 1},
      {"older record of 608 bytes", 1, "20261219095000", 608, 1},
      {"607 bytes", 1, "20261219095000", 607, 0},
      {"empty file", 1, "20261219095000", 0, 0},
      {"one second inside the window", 1, "20261219094501", 1120, 1},
      {"exactly 15 minutes old", 1, "20261219094500", 1120, 0},
      {"16 minutes old", 1, "20261219094400", 1120, 0},
      {"still being offered", 3, "20261219095000", 1120, 0},
      {"lost", 2, "20261219095000", 1120, 0},
  };
  for (const Case& c : cases) {
    for (int takeOn = 0; takeOn < 2; ++takeOn) {
      SCOPED_TRACE(std::string(c.name) + (takeOn ? " (take-on)" : " (current)"));
      const char* file = takeOn ? "CallDataTakeOn.dat" : "CallData.dat";
      std::string image = RecordImage(c.state, "2612190930150AB", c.saveTime, c.size);
      PutState(file, image);
      // Dropping the object means the load below works on newly built records. Without this, the
      // call restored by one row would still be in memory when the next row expects an empty
      // record.
      Restart();
      int result = takeOn ? Data().LoadCallDataTakeOnFile() : Data().LoadCallDataFile();
      EXPECT_EQ(result, c.restored);
      const CCallRecord& r = takeOn ? Data().GetTakeOnCallRecord() : Data().GetCallRecord();
      if (c.restored) {
        EXPECT_EQ(r.GetState(), CALLSTATE_DISPATCHED);
        EXPECT_STREQ(r.GetCallId(), "2612190930150AB");
        EXPECT_STREQ(r.GetStartName(), "[T]서울역");
        // A 608-byte file ends just before the memo, which starts at offset 608. The older record
        // is therefore accepted with its ID and start name, while the memo keeps the empty text of
        // the new object.
        EXPECT_STREQ(r.GetMemo(), c.size > 608 ? "memo" : "") << "only the bytes read are replaced";
      } else {
        // A refused file must not leave half a record behind: state and ID read as if nothing had
        // been loaded, even for the 607-byte image, whose ID and stamp are complete.
        EXPECT_EQ(r.GetState(), CALLSTATE_NONE);
        EXPECT_STREQ(r.GetCallId(), "");
      }
      EXPECT_EQ(State(file), image) << "the file stays as it was";
    }
  }
  Restart();
  EXPECT_EQ(Data().LoadCallDataFile(), 0) << "missing file";
}

TEST_F(CallDataFilesTest, CallIdFileHoldsTheStampAndTheWholeId) {
  Data().GetCallRecord().SetCallId("2612190930150001");  // fills its 16 bytes
  Data().SaveCallIDFile();
  // The stamp takes 14 digits and a NUL, and the 16 ID characters follow without one, 31 bytes in
  // all. The literal is split after \0 because an octal escape takes up to three digits, so
  // "\02612" would swallow the first digits of the ID.
  EXPECT_EQ(State("CallID.dat"), std::string("20261219100000\0" "2612190930150001", 31));
}

// The cut-off is 09:52:00 and a stamp equal to it is already too old. The 29-byte row holds the
// 15-byte stamp and 14 ID characters, so a fresh stamp doesn't help when the ID is incomplete.
TEST_F(CallDataFilesTest, CallIdFileIsTakenWithinEightMinutesAndDeletedAfter) {
  struct Case {
    const char* name;
    std::string file;
    int occupied;
    int restored;
    int sendEmptyWithId;
  } cases[] = {
      {"5 minutes old, car empty", std::string("20261219095500\0" "2612190930150001", 31), 0, 1, 1},
      {"5 minutes old, car occupied", std::string("20261219095500\0" "2612190930150001", 31), 1, 1, 0},
      {"9 minutes old", std::string("20261219095100\0" "2612190930150001", 31), 0, 0, 0},
      {"exactly 8 minutes old", std::string("20261219095200\0" "2612190930150001", 31), 0, 0, 0},
      {"ID cut short", std::string("20261219095500\0" "26121909301500", 29), 0, 0, 0},
      {"stamp only", std::string("20261219095500", 14), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutState("CallID.dat", c.file);
    Restart();
    if (c.occupied) Data().SetRideState(1);
    // Starting from 1 makes the rows that expect 0 meaningful: the load has to clear the flag
    // itself. It stays set for a restored ID with the car empty, and is 0 when the car is occupied
    // or the file is refused.
    Data().SetCallIDSend(1);
    EXPECT_EQ(Data().LoadCallIDFile(), c.restored);
    EXPECT_EQ(Data().GetCallIDSend(), c.sendEmptyWithId);
    EXPECT_STREQ(Data().GetCallId(), c.restored ? "2612190930150001" : "");
    // Here the load does change the device, unlike the loads of the call records. A file that was
    // taken stays in place, and one that was refused is removed.
    EXPECT_EQ(HasState("CallID.dat"), c.restored == 1) << "only a stale or short CallID.dat is deleted";
  }
}

// The file is two four-byte amounts followed by a complete 1120-byte call record, hence 1128
// bytes. A record field is found at its own offset plus 8, so the call ID sits at 8 + 552.
TEST_F(CallDataFilesTest, DeferredPaymentFileCarriesTheAmountsAndTheCopiedCall) {
  FillCall(Data().GetCallRecord(), "[후]시청", "2612190930150AB");
  Data().SaveCallDataFile();  // a "[후]" call is copied as it is dispatched
  std::string f = State("DefferredPayment.dat");
  ASSERT_EQ(f.size(), 1128u);
  // Both amounts are still zero at dispatch, since the driver has entered nothing yet. The 01 02
  // behind them are the state and type bytes that open the copied record.
  EXPECT_EQ(Hex(f.substr(0, 10)), "00 00 00 00 00 00 00 00 01 02");
  EXPECT_EQ(f.substr(8), State("CallData.dat")) << "the record part is the dispatched call, save time included";
  EXPECT_EQ(f.substr(8 + 552, 16), std::string("2612190930150AB\0", 16));

  // The next call replaces the current record; the driver's amounts go out with the copy.
  FillCall(Data().GetCallRecord(), "일반콜", "2612191000000CD");
  Data().SaveDeferredPaymentFile(15000, 500);
  f = State("DefferredPayment.dat");
  ASSERT_EQ(f.size(), 1128u);
  // 15000 is 0x3A98 and 500 is 0x01F4, each stored low byte first. The checks below show that the
  // name and ID still belong to the "[후]" call, although the current record now holds another one.
  EXPECT_EQ(Hex(f.substr(0, 8)), "98 3a 00 00 f4 01 00 00");
  EXPECT_EQ(f.substr(8 + 24, 9), std::string("[후]시청") + '\0');
  EXPECT_EQ(f.substr(8 + 552, 16), std::string("2612190930150AB\0", 16));
  EXPECT_NE(Log().find("<I> CCallData::SaveDeferredPaymentFile["), std::string::npos);
}

// The rows fix the order of the decisions. A start name without "[후]" gives 0 whatever the
// amounts; then either amount being nonzero gives 2; then the file's call still being the current
// dispatched one gives 0. What is left depends on the car: empty gives 1, occupied gives 3 unless
// another call is dispatched, which gives 0.
TEST_F(CallDataFilesTest, DeferredPaymentCheckDecidesWhatIsDue) {
  struct Case {
    const char* name;
    const char* fileStart;
    int amount, additional;
    int currentState;
    const char* currentId;
    int occupied;
    size_t size;
    int expected;
  } cases[] = {
      {"not a deferred call, amounts entered", "[T]시청", 15000, 0, 4, "", 0, 1128, 0},
      {"amounts entered", "[후]시청", 15000, 0, 1, "2612190930150AB", 0, 1128, 2},
      {"additional amount only", "[후]시청", 0, 300, 4, "", 1, 1128, 2},
      {"still the running call", "[후]시청", 0, 0, 1, "2612190930150AB", 0, 1128, 0},
      {"car empty, another call", "[후]시청", 0, 0, 1, "2612191000000CD", 0, 1128, 1},
      {"car empty, no call", "[후]시청", 0, 0, 4, "", 0, 1128, 1},
      {"occupied, call not dispatched", "[후]시청", 0, 0, 3, "2612191000000CD", 1, 1128, 3},
      {"occupied, another dispatched call", "[후]시청", 0, 0, 1, "2612191000000CD", 1, 1128, 0},
      {"record cut short", "[후]시청", 15000, 0, 4, "", 0, 1127, 0},
      {"amounts only", "[후]시청", 15000, 0, 4, "", 0, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record(1120, '\0');
    record[0] = 1;
    Put(record, 24, c.fileStart);
    Put(record, 552, "2612190930150AB");
    // The amounts go in front of the record and the whole is cut afterwards. The 1127-byte row
    // thus loses just the last byte of the record, and the 8-byte row keeps the amounts alone;
    // neither counts as a deferred payment.
    PutState("DefferredPayment.dat", (Le32(c.amount) + Le32(c.additional) + record).substr(0, c.size));
    Restart();
    // Rows for an empty car make no meter report at all, so they also show how the check answers
    // while the ride state is still the one the object was built with.
    if (c.occupied) Data().SetRideState(1);
    Data().GetCallRecord().SetState(c.currentState);
    Data().GetCallRecord().SetCallId(c.currentId);
    EXPECT_EQ(Data().CheckDeferredPaymentFile(), c.expected);
    // The start name is readable after any complete file, even when the answer is 0, so a filled
    // deferred record doesn't by itself mean that a payment is due. After a short file the record
    // stays empty.
    EXPECT_STREQ(Data().GetDeferredCallStartName(), c.size == 1128 ? c.fileStart : "");
  }
  std::filesystem::remove(HostPath("\\ResidentFlash\\Velkaris\\DefferredPayment.dat"));
  EXPECT_EQ(Data().CheckDeferredPaymentFile(), 0) << "missing file";
}

// A voucher image with its dispatch time and meter-data word; the reserved word set.
std::string VoucherImage(const char* dispatchTime, int meterData, size_t size = 584) {
  // Built at the full 584 bytes and cut at the end, for the same reason as the call record image.
  // The word at 572 marks meter data, the one at 576 marks the voucher as pending, and the one at
  // 580 gets a nonzero value so that its clearing on save can be seen.
  std::string image(584, '\0');
  // The length is given because the text begins with NUL bytes; built from the pointer alone, the
  // string would be empty.
  Put(image, 0, std::string("\x00\x00\x01\xf6", 4));
  Put(image, 65, "2026121909301500");
  Put(image, 81, dispatchTime);
  Put(image, 111, "[V]시청");
  Put(image, 572, Le32(meterData));
  Put(image, 576, Le32(1));
  Put(image, 580, Le32(7));
  return image.substr(0, size);
}

// The cut-off is 07:00:00, and a voucher dispatched exactly then is refused. Meter data lifts the
// age limit but not the size rule: the 583-byte row has meter data and a fresh time and is still
// refused.
TEST_F(CallDataFilesTest, VoucherFileIsTakenWhileFreshOrOnceItHasMeterData) {
  struct Case {
    const char* name;
    const char* dispatchTime;
    int meterData;
    size_t size;
    int restored;
  } cases[] = {
      {"2 hours old", "20261219080000", 0, 584, 1},
      {"4 hours old", "20261219060000", 0, 584, 0},
      {"4 hours old with meter data", "20261219060000", 1, 584, 1},
      {"exactly 3 hours old", "20261219070000", 0, 584, 0},
      {"583 bytes", "20261219080000", 1, 583, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = VoucherImage(c.dispatchTime, c.meterData, c.size);
    PutState("VoucherData.dat", image);
    Restart();
    EXPECT_EQ(Data().LoadVoucherFile(), c.restored);
    char szTime[15];
    Data().GetVoucherRecord().GetDispatchTime(szTime, sizeof szTime);
    EXPECT_STREQ(szTime, c.restored ? c.dispatchTime : "");
    // A refused voucher leaves nothing to compare, so the save is tried just for the accepted
    // rows. It must give back the first 580 bytes unchanged, including the meter-data and pending
    // words.
    if (!c.restored) continue;
    Data().SaveVoucherFile();
    std::string saved = State("VoucherData.dat");
    ASSERT_EQ(saved.size(), 584u);
    EXPECT_EQ(saved.substr(0, 580), image.substr(0, 580));
    EXPECT_EQ(Hex(saved.substr(576, 8)), "01 00 00 00 00 00 00 00") << "pending kept, reserved word cleared";
  }
}

TEST_F(CallDataFilesTest, SmsLockFileExistsOnlyForRealLocks) {
  struct Case {
    const char* name;
    int code;
    const char* file;  // nullptr: no file
  } cases[] = {
      {"call stop", 1, "\x01"}, {"call and card stop", 3, "\x03"}, {"navigation stop", 9, "\x09"},
      {"resume", 5, nullptr},   {"none", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row begins with a real lock and its file on the device. The rows for codes 5 and 0 then
    // prove that the file is deleted; without this step it might simply never have been written.
    Data().SetSmsLock(2);
    ASSERT_EQ(State("disp_control.cfg"), "\x02");
    Data().SetSmsLock(c.code);
    EXPECT_EQ(HasState("disp_control.cfg"), c.file != nullptr);
    // The guard is needed because comparing a std::string with a null pointer is undefined
    // behaviour.
    if (c.file) {
      EXPECT_EQ(State("disp_control.cfg"), c.file);
    }
    Restart();
    EXPECT_EQ(Data().GetSmsLock(), c.file ? c.code : 0) << "after a restart";
  }
  PutState("disp_control.cfg", "");
  Restart();
  EXPECT_EQ(Data().GetSmsLock(), 0) << "an empty file";
}

TEST_F(CallDataFilesTest, MissingTachoFileIsCreatedAtStartSoTheFirstDriverIsDue) {
  ASSERT_FALSE(HasState("Tacho.dat"));
  // Calling Data() just to build the object is the point here, as the constructor writes the file.
  // Its 22 bytes are a 16-byte time, five bytes of driver ID, still zero, and a closing zero byte.
  Data();
  EXPECT_EQ(Hex(State("Tacho.dat")), Hex(std::string("20261219100000\0\0" "\0\0\0\0\0" "\0", 22)));
  Data().SetDriverId("01234", 5);
  EXPECT_EQ(Data().CheckTachoExtract(), 1) << "another driver than at the last extraction";
  EXPECT_EQ(Data().CheckTachoExtractTime(), 0);

  // The clock moves on by a minute so that the saved 10:01:00 can't be mistaken for the stamp
  // written at construction. Saving also stores the driver now logged in, after which no
  // extraction is due.
  platform::test::AdvanceClock(60 * 1000);
  Data().SaveTachoFile();
  EXPECT_EQ(State("Tacho.dat"), std::string("20261219100100\0\0" "01234" "\0", 22));
  EXPECT_EQ(Data().CheckTachoExtract(), 0);
  EXPECT_NE(Log().find("<I> 타코뽑은 시간[20261219100100] ID[01234] 저장"), std::string::npos);
}

// Two checks are compared: one looks at driver and time, the other at time alone. Another driver
// or none makes just the first one due. An extraction at exactly 23:00:00 is not yet due. In the
// last row the time has no NUL, so reading it must stop at the 16th byte and not run into the
// driver ID.
TEST_F(CallDataFilesTest, TachoExtractionIsDueForAnotherDriverOrAfterElevenHours) {
  // Cut-off 11 hours back: 2026-12-18 23:00:00.
  struct Case {
    const char* name;
    std::string file;
    const char* driver;
    int due;
    int dueByTime;
  } cases[] = {
      {"same driver, 10 hours ago", std::string("20261219000000\0\0" "01234" "\0", 22), "01234", 0, 0},
      {"same driver, 12 hours ago", std::string("20261218220000\0\0" "01234" "\0", 22), "01234", 1, 1},
      {"same driver, exactly 11 hours ago", std::string("20261218230000\0\0" "01234" "\0", 22), "01234", 0, 0},
      {"another driver, 1 hour ago", std::string("20261219090000\0\0" "01234" "\0", 22), "56789", 1, 0},
      {"no driver logged in", std::string("20261219090000\0\0" "01234" "\0", 22), nullptr, 1, 0},
      {"time fills its 16 bytes", std::string("2026121909000099" "01234" "\0", 22), "01234", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutState("Tacho.dat", c.file);
    Restart();
    if (c.driver) Data().SetDriverId(c.driver, 5);
    EXPECT_EQ(Data().CheckTachoExtract(), c.due);
    EXPECT_EQ(Data().CheckTachoExtractTime(), c.dueByTime);
    EXPECT_EQ(State("Tacho.dat"), c.file) << "a whole file is only read";
  }
  // This file is one byte short of 22. It is not read but replaced at construction with the
  // current time and an empty driver, as if no file had been there.
  PutState("Tacho.dat", std::string("20261218000000\0\0" "0123", 21));
  Restart();
  Data();
  EXPECT_EQ(State("Tacho.dat"), std::string("20261219100000\0\0" "\0\0\0\0\0" "\0", 22)) << "a short file starts over";
}

TEST_F(CallDataFilesTest, InstallationTimeIsRecordedOnceAndShownForThirtyMinutes) {
  EXPECT_EQ(Data().CheckEquipTime(), 0) << "no file";
  EXPECT_NE(Log().find("<I> 장착시간 파일 없음"), std::string::npos);
  // The return value tells whether a time was already on record: 0 when this call wrote it, 1 when
  // the file existed and was left alone.
  EXPECT_EQ(Data().SaveEquipTime(), 0) << "first start: recorded now";
  EXPECT_EQ(State("EquipTime.dat"), std::string("20261219100000\0", 15));
  // Moving the clock to 10:05:00 shows that the second save keeps the 10:00:00 stamp. It also
  // moves the 30-minute cut-off used by the rows below to 09:35:00.
  platform::test::AdvanceClock(5 * 60 * 1000);
  EXPECT_EQ(Data().SaveEquipTime(), 1);
  EXPECT_EQ(State("EquipTime.dat"), std::string("20261219100000\0", 15)) << "never rewritten";

  struct Case {
    const char* name;
    std::string file;
    int shown;
  } cases[] = {
      // Now 10:05:00, cut-off 09:35:00.
      {"29 minutes ago", std::string("20261219093600\0", 15), 1},
      {"31 minutes ago", std::string("20261219093400\0", 15), 0},
      {"exactly 30 minutes ago", std::string("20261219093500\0", 15), 0},
      {"later than now", std::string("20261219100600\0", 15), 0},
      {"stamp without its NUL", std::string("20261219100000", 14), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutState("EquipTime.dat", c.file);
    // No Restart() is needed between rows because the check reads the file again on each call. The
    // time has to lie after the cut-off and not after the present, so both 09:35:00 and 10:06:00
    // give 0.
    EXPECT_EQ(Data().CheckEquipTime(), c.shown);
  }
  EXPECT_NE(Log().find("<I> 장착시간비교 [20261219093500] [20261219093600] [20261219100500] 표출"), std::string::npos);
  EXPECT_NE(Log().find("<I> 장착시간비교 [20261219093500] [20261219093400] [20261219100500] 미표출"), std::string::npos);
}

TEST_F(CallDataFilesTest, LastNoticeDateRoundTripsItsSixteenBytes) {
  const char* folder = "\\ResidentFlash\\Velkaris";
  PutState("LastSmsDate.dat", "2026121909300001");  // fills the field, no NUL
  Data().LoadLastSmsDate(folder, "LastSmsDate.dat");
  EXPECT_STREQ(Data().GetSmsDate(), "2026121909300001");
  EXPECT_STREQ(Data().GetLastSmsDate(), "2026121909300001");
  // Loading fills both the notice date and the last-seen date from the same bytes. They are equal,
  // so the notice counts as seen.
  EXPECT_EQ(Data().IsSmsDateSeen(), 1);
  Data().SaveLastSmsDate(folder, "Copy.dat");
  EXPECT_EQ(State("Copy.dat"), "2026121909300001");

  PutState("LastSmsDate.dat", "202612190930000");
  // These 15 bytes are one too few. The load clears both dates instead of keeping those read
  // before, and the save that follows writes 16 zero bytes.
  Data().LoadLastSmsDate(folder, "LastSmsDate.dat");
  EXPECT_STREQ(Data().GetSmsDate(), "") << "a short file gives no date";
  EXPECT_STREQ(Data().GetLastSmsDate(), "");
  Data().SaveLastSmsDate(folder, "Copy.dat");
  EXPECT_EQ(State("Copy.dat"), std::string(16, '\0'));
}

TEST_F(CallDataFilesTest, WaitAreaListIsSavedWithTodayAndTakenBackOnlyToday) {
  Data().SaveWaitAreaList();
  std::string f = State("WaitAreaList.dat");
  ASSERT_EQ(f.size(), 3616u);
  EXPECT_EQ(f.substr(0, 16), std::string("20261219\0\0\0\0\0\0\0\0", 16));

  std::string image(3616, '\0');
  // The header has the date at offset 0 and the number of areas at offset 12, so the 16 bytes
  // compared above also show a zero count for a list that was never filled.
  Put(image, 12, Le32(2));
  Put(image, 0, "20261218");
  PutState("WaitAreaList.dat", image);
  EXPECT_EQ(Data().LoadWaitAreaList(), 0) << "yesterday's list";
  Put(image, 0, "20261219");
  PutState("WaitAreaList.dat", image.substr(0, 100));
  // The date alone decides. Just 100 of the 3616 bytes are there, yet the list is accepted and its
  // count of 2 comes from the header, so the count says nothing about how many entries were really
  // read.
  EXPECT_EQ(Data().LoadWaitAreaList(), 1) << "today's list, cut short";
  EXPECT_EQ(Data().GetWaitAreaListPacket().GetList().GetCount(), 2);
}

// Each save must either replace its file completely or leave the old one untouched. The same
// object is used for all rows, and its records are checked at the end for values that a failed
// save might have left in memory.
TEST_F(CallDataFilesTest, AFullDiskLeavesTheOldFileWhole) {
  FillCall(Data().GetCallRecord(), "[후]시청", "2612190930150AB");
  Data().GetCallRecord().SetSaveTime("20261219090000");
  FillCall(Data().GetTakeOnCallRecord(), "[V]강남역", "2612190945000CD");
  Data().GetTakeOnCallRecord().SetSaveTime("20261219094500");
  // The tachograph bytes are copied before the driver logs in. A save that took effect in memory
  // would put "01234" and a new time there, and the last check would see the difference.
  const std::string tacho(reinterpret_cast<const char*>(Data().GetTachoExtract()), 22);
  Data().SetDriverId("01234", 5);
  struct Case {
    const char* name;
    const char* file;
    // A plain function pointer is enough because the lambdas capture nothing; they get the object
    // as their argument.
    void (*save)(CCallData&);
  } cases[] = {
      {"call record", "CallData.dat", [](CCallData& d) { d.SaveCallDataFile(); }},
      {"take-on record", "CallDataTakeOn.dat", [](CCallData& d) { d.SaveCallDataTakeOnFile(); }},
      {"call ID", "CallID.dat", [](CCallData& d) { d.SaveCallIDFile(); }},
      {"deferred payment", "DefferredPayment.dat", [](CCallData& d) { d.SaveDeferredPaymentFile(100, 0); }},
      {"voucher", "VoucherData.dat", [](CCallData& d) { d.SaveVoucherFile(); }},
      {"SMS lock", "disp_control.cfg", [](CCallData& d) { d.SetSmsLock(3); }},
      {"tachograph", "Tacho.dat", [](CCallData& d) { d.SaveTachoFile(); }},
      {"waiting areas", "WaitAreaList.dat", [](CCallData& d) { d.SaveWaitAreaList(); }},
      {"notice date", "LastSmsDate.dat",
       [](CCallData& d) { d.SaveLastSmsDate("\\ResidentFlash\\Velkaris", "LastSmsDate.dat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutState(c.file, "the previous content");
    platform::test::FailWritesAfter(8);
    c.save(Data());
    platform::test::FailWritesAfter(-1);
    EXPECT_EQ(State(c.file), "the previous content");
  }
  // Nor does the object take what it could not save.
  EXPECT_STREQ(Data().GetCallRecord().GetSaveTime(), "20261219090000");
  // FillCall sets no save time, so both values were put in by hand at the start. A save that
  // stamped the record before its write had succeeded would have left 20261219100000 here.
  EXPECT_STREQ(Data().GetTakeOnCallRecord().GetSaveTime(), "20261219094500");
  EXPECT_STREQ(Data().GetDeferredCallStartName(), "") << "the \"[후]\" call was not copied";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data().GetTachoExtract()), 22), tacho);
}

}  // namespace
