// The message box under a stand-in main window: each type's size, place, pictures, texts and
// buttons on the composed screen, its countdown on the manual clock, and what its parent gets.
#include <memory>
#include <string>
#include <vector>

#include "CMsgDlg.h"
#include "DispatchTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0xA0A0A0;
constexpr uint32_t kAmber = 0xFF8A00;
constexpr uint32_t kOrange = 0xFF9600;

// Keeps one box at a time in m_box. The two Open members hide the base class's template of that
// name: the one with arguments makes a box, the one without tells whether its window still exists.
class MsgDlgTest : public DispatchScreenTest {
 protected:
  // The call id is set before the window is created, and a null callId leaves it unset. A new call
  // replaces the object in m_box, so references returned earlier must not be used afterwards.
  CMsgDlg& Open(const CString& text, const CString& time, int type, const char* callId = nullptr) {
    m_box = std::make_unique<CMsgDlg>(text, time, type, m_parent->Wnd());
    if (callId) m_box->SetCancelCallId(callId);
    EXPECT_TRUE(m_box->Create(138, m_parent->Wnd()));
    Pump();
    return *m_box;
  }
  // A box that closes itself loses its window but not its object, so m_hWnd can still be read here
  // after a tap or a timeout.
  bool Open() const { return m_box && m_box->m_hWnd != NULL; }
  // A point 6 pixels inside the top-left corner of a box-relative rectangle, on the screen.
  static CPoint Inside(CPoint origin, int left, int top) { return CPoint(origin.x + left + 6, origin.y + top + 6); }

  std::unique_ptr<CMsgDlg> m_box;
};

// Box-relative rectangles of the buttons.
constexpr Box kCallOk{249, 243, 423, 318};
// kClose and kOk are used on the full-screen types 1 and 8, whose origin is (0, 0), so there they
// equal screen coordinates. kYes and kNo belong to the questions, which open at (61, 62).
constexpr Box kClose{35, 26, 110, 70};
constexpr Box kOk{311, 353, 487, 440};
constexpr Box kYes{116, 243, 290, 318};
constexpr Box kNo{388, 243, 562, 318};

// Moves a box-relative rectangle to the screen: kYes in a box at (61, 62) becomes {177, 305, 351,
// 380}.
Box Shift(const Box& b, CPoint o) { return {b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y}; }
// Gives the tap point on the screen, halves rounded down: kYes at (61, 62) gives x = 61 + 203 =
// 264 and y = 62 + 280 = 342.
CPoint Middle(const Box& b, CPoint o) { return CPoint(o.x + (b.left + b.right) / 2, o.y + (b.top + b.bottom) / 2); }

TEST_F(MsgDlgTest, EachTypeHasItsPlacePicturesButtonsAndTexts) {
  struct Look {
    const char* name;
    int type;
    // Type 4 is opened with an empty text and must show white ink all the same, because its
    // question is fixed.
    const char16_t* text;
    CRect place;
    struct Probe {
      const char* what;
      int x, y;  // box-relative
      uint32_t colour;
    };
    // Each probe is a single pixel. The ones named "only pressed" expect the backdrop at a
    // button's place, as that button is drawn only while it is held.
    std::vector<Probe> probes;
    struct Ink {
      const char* what;
      Box box;  // box-relative
      uint32_t colour;
      // True asks for more than 40 pixels of the colour in the rectangle, false for not a single
      // one.
      bool present;
    };
    std::vector<Ink> inks;
  } looks[] = {
      {"call message", 0, u"배차가 확정되었습니다. 승객에게 연락하세요.", CRect(61, 62, 739, 418),
       {{"background", 20, 20, kPanel}, {"OK button", 255, 249, kButton}, {"left of OK", 240, 280, kPanel}},
       {{"text", {233, 67, 617, 187}, kWhite, true},
        {"below the text", {233, 188, 617, 240}, kWhite, false},
        {"countdown 5'", {602, 282, 642, 312}, kGrey, true}}},
      {"SMS", 1, u"오늘 오후 세시에 시청 앞 도로가 통제됩니다.", CRect(0, 0, 800, 480),
       {{"background", 20, 460, kBackdrop}, {"close: only pressed", 41, 60, kBackdrop},
        {"OK: only pressed", 317, 359, kBackdrop}},
       {{"time text", {100, 80, 769, 137}, kAmber, true},
        {"text", {56, 149, 734, 340}, kWhite, true},
        {"below the text", {56, 341, 734, 353}, kWhite, false},
        {"countdown 10'", {680, 345, 720, 375}, kGrey, true}}},
      {"call-cancel notice", 1, u"#CALL_CANCEL#2024050112000001 고객이 배차를 취소했습니다.", CRect(0, 0, 800, 480),
       {{"boarding-failure button", 317, 359, kButton}},
       {{"text", {56, 149, 734, 340}, kWhite, true}, {"no countdown", {680, 345, 720, 375}, kGrey, false}}},
      {"card toast", 2, u"카드 결제 완료", CRect(460, 391, 800, 480),
       {{"background", 6, 80, kPanel}},
       {{"one line from the top", {65, 0, 332, 45}, kWhite, true},
        {"left of the text", {0, 0, 64, 89}, kWhite, false}}},
      {"delete-all question", 3, u"모두 지우시겠습니까?", CRect(61, 62, 739, 418),
       {{"yes", 122, 249, kButton}, {"no", 394, 249, kButton}, {"no OK of a call message", 300, 249, kPanel}},
       {{"text", {233, 67, 617, 187}, kWhite, true}, {"no note", {233, 187, 617, 217}, kOrange, false}}},
      {"external-call question", 4, u"", CRect(61, 62, 739, 418),
       {{"yes", 122, 249, kButton}, {"no", 394, 249, kButton}},
       {{"fixed text", {233, 67, 617, 187}, kWhite, true},
        {"note", {233, 187, 617, 217}, kOrange, true},
        {"countdown 10'", {602, 282, 642, 312}, kGrey, true}}},
      {"notice detail", 8, u"@NC@공지: 내일부터 새 요금이 적용됩니다.", CRect(0, 0, 800, 480),
       {{"background", 20, 460, kBackdrop}, {"OK: only pressed", 317, 359, kBackdrop}},
       {{"time text", {100, 80, 769, 137}, kAmber, true},
        {"text", {56, 149, 734, 340}, kWhite, true},
        {"no countdown", {680, 345, 720, 375}, kGrey, false}}},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    CMsgDlg& box = Open(l.text, u"20240501115959", l.type);
    // Probes and ink rectangles are all relative to this corner, so a wrong place ends the test
    // instead of failing each of them.
    ASSERT_EQ(WindowRect(box), l.place);
    // Type 1 appears twice in the table; the suffix keeps the cancel notice from overwriting the
    // picture of the plain SMS.
    SavePng(std::string("msgbox_type") + std::to_string(l.type) + (box.IsCallCancel() ? "_cancel" : ""));
    const CPoint o = l.place.TopLeft();
    for (const auto& p : l.probes)
      EXPECT_TRUE(ColourAt(o.x + p.x, o.y + p.y, p.colour))
          << p.what << ": " << std::hex << ScreenAt(o.x + p.x, o.y + p.y);
    for (const auto& ink : l.inks) {
      const int n = InkIn(Shift(ink.box, o), ink.colour);
      if (ink.present)
        EXPECT_GT(n, 40) << ink.what;
      else
        EXPECT_EQ(n, 0) << ink.what;
    }
    box.DestroyWindow();
  }
}

TEST_F(MsgDlgTest, HeldFingerShowsThePressedLook) {
  struct Case {
    const char* name;
    int type;
    Box button;
  } cases[] = {{"call message OK", 0, kCallOk}, {"SMS close", 1, kClose}, {"SMS OK", 1, kOk}, {"question no", 3, kNo}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMsgDlg& box = Open(u"알림", u"", c.type);
    CRect place = WindowRect(box);
    const CPoint mid = Middle(c.button, place.TopLeft());
    Touch(Mouse::kDown, mid.x, mid.y);
    // For the call message's OK this is (61 + 249 + 6, 62 + 243 + 6) = (316, 311), a spot on the
    // button's picture well away from the finger.
    const CPoint corner = Inside(place.TopLeft(), c.button.left, c.button.top);
    EXPECT_TRUE(ColourAt(corner.x, corner.y, kPressed)) << std::hex << ScreenAt(corner.x, corner.y);
    // Two cases are type 1, so the top edge tells the close button from OK.
    if (c.type == 1 && c.button.top == kClose.top) SavePng("msgbox_type1_close_pressed");
    // Sliding off unpresses; lifting there does nothing.
    Touch(Mouse::kMove, place.left + 5, place.bottom - 5);
    EXPECT_FALSE(ColourAt(corner.x, corner.y, kPressed));
    // Coming back to the button and lifting on it must not count as a tap: once the finger has
    // slid off, the press is over.
    Touch(Mouse::kMove, mid.x, mid.y);
    Touch(Mouse::kUp, mid.x, mid.y);
    EXPECT_TRUE(Open());
    EXPECT_TRUE(m_parent->Take().empty());
    box.DestroyWindow();
    // Discards whatever destroying the window made the box report, so that the next case's check
    // for an empty record is not disturbed.
    m_parent->Take();
  }
}

TEST_F(MsgDlgTest, ButtonsSendTheirAnswersAfterTheClickAndClose) {
  struct Case {
    const char* name;
    int type;
    const char16_t* text;
    Box button;
    // The same close button reports 3041 from an SMS and nothing from a notice detail, and a "no"
    // is never reported.
    std::vector<Received> expected;
  } cases[] = {
      {"call message OK", 0, u"배차", kCallOk, {}},
      {"SMS close", 1, u"문자", kClose, {Sent(3041, 1, 0)}},
      {"SMS OK", 1, u"문자", kOk, {Sent(3041, 1, 0)}},
      {"notice detail close", 8, u"공지", kClose, {}},
      {"delete-all yes", 3, u"지울까요?", kYes, {Sent(3029, 0, 0)}},
      {"delete-all no", 3, u"지울까요?", kNo, {}},
      {"external call yes", 4, u"", kYes, {Sent(3036, 29, 3)}},
      {"external call no", 4, u"", kNo, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMsgDlg& box = Open(c.text, u"", c.type);
    // Worked out before the tap, since the window is gone afterwards and has no rectangle to ask
    // for.
    const CPoint mid = Middle(c.button, WindowRect(box).TopLeft());
    const size_t soundsBefore = m_parent->Sounds().size();
    Tap(mid.x, mid.y);
    EXPECT_FALSE(Open());
    const std::vector<Received> got = m_parent->Take();
    EXPECT_EQ(got, c.expected);
    const auto sounds = m_parent->Sounds();
    ASSERT_EQ(sounds.size(), soundsBefore + 1);
    EXPECT_EQ(sounds.back().path, u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav");
    // Each message carries the number of sounds played before it. If 2 had been played before the
    // tap, it must say 3, the click included.
    for (const Received& r : got) EXPECT_EQ(r.soundsBefore, soundsBefore + 1) << "the click comes first";
  }
}

TEST_F(MsgDlgTest, ButtonsOfTheOtherTypesAreDead) {
  // The SMS's OK place is the boarding-failure button's; the question's yes lies where no call
  // message button is.
  CMsgDlg& sms = Open(u"문자", u"", 1);
  // This is (203, 280), in the middle of the SMS's text area.
  Tap(Middle(kYes, CPoint(0, 0)).x, Middle(kYes, CPoint(0, 0)).y);
  EXPECT_TRUE(Open());
  sms.DestroyWindow();
  CMsgDlg& call = Open(u"배차", u"", 0);
  // kYes and kCallOk overlap between x = 249 and 290, so the exact point matters: the middle of
  // kYes is at 203, clear of the OK button.
  const CPoint yes = Middle(kYes, CPoint(61, 62));
  Tap(yes.x, yes.y);
  EXPECT_TRUE(Open());
  // -1 means that no button is held, so the tap left no half-finished press behind.
  EXPECT_EQ(call.GetPressedIndex(), -1);
}

TEST_F(MsgDlgTest, ToastClosesWhereverTheFingerIsLifted) {
  Open(u"카드 결제 완료", u"", 2);
  Touch(Mouse::kDown, 600, 430);
  // The finger leaves the toast, which spans (460, 391) to (800, 480). Unlike a button's press,
  // this one must survive, or the release at (100, 100) would not close the box.
  Touch(Mouse::kMove, 100, 100);
  EXPECT_TRUE(Open());
  Touch(Mouse::kUp, 100, 100);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(m_parent->Take().empty());
}

TEST_F(MsgDlgTest, WideToastWrapsInTheLowerRectangle) {
  Open(u"카드 결제가 완료되었습니다. 영수증을 확인하세요.", u"", 2);
  SavePng("msgbox_type2_wrapped");
  const CPoint o(460, 391);
  // A toast of one line has its ink in the top 45 rows, as the type table checks. A text that
  // wraps moves to a rectangle starting at y = 20, so any ink above that means the wrong rectangle
  // was chosen.
  EXPECT_EQ(InkIn(Shift({65, 0, 332, 20}, o), kWhite), 0) << "nothing above y = 20";
  EXPECT_GT(InkIn(Shift({65, 20, 332, 50}, o), kWhite), 40);
  EXPECT_GT(InkIn(Shift({65, 50, 332, 89}, o), kWhite), 40) << "a second line";
}

TEST_F(MsgDlgTest, CountdownsCloseTheBoxOnTime) {
  struct Case {
    const char* name;
    int type;
    const char16_t* text;
    // The loop looks 100 ms before this moment and exactly at it: a call message is still open at
    // 4900 ms and gone at 5000.
    DWORD stays;  // ms
    // An SMS that times out reports the same 3041 as its close button. A question that times out
    // sends nothing, just like "no".
    std::vector<Received> onClose;
  } cases[] = {
      {"call message", 0, u"배차", 5000, {}},
      {"SMS", 1, u"문자", 10000, {Sent(3041, 1, 0)}},
      {"card toast", 2, u"결제", 60000, {}},
      {"external-call question: no answer", 4, u"", 10000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.text, u"", c.type);
    Run(c.stays - 100);
    EXPECT_TRUE(Open());
    // Also empties the record, so what is read after the last 100 ms belongs to the closing alone.
    EXPECT_TRUE(m_parent->Take().empty());
    Run(100);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_parent->Take(), c.onClose);
  }
}

TEST_F(MsgDlgTest, CountdownShowsBelowSixtySecondsAndLongTextsStay) {
  CMsgDlg& sms = Open(u"문자", u"", 1);
  Run(3000);
  // An SMS starts at 10, and three seconds have passed.
  EXPECT_EQ(sms.GetCountdown(), 7);
  EXPECT_GT(InkIn({680, 345, 720, 375}, kGrey), 20);
  sms.DestroyWindow();
  for (const char16_t* text : {u"@NC@방송", u"#CALL_CANCEL#1 취소", u"알림"}) {
    SCOPED_TRACE(CString(text).GetLength());
    // The first character picks the type: the plain text is opened as a question, the two prefixed
    // ones as SMS boxes.
    const int type = CString(text).GetAt(0) == u'알' ? 3 : 1;
    CMsgDlg& box = Open(text, u"", type);
    Run(20000);
    EXPECT_TRUE(Open());
    // These boxes count too, but from 86400, so 20 seconds only bring them to 86380. The number
    // stays hidden because it is not below sixty.
    EXPECT_EQ(box.GetCountdown(), 86400 - 20);
    // The question's rectangle is the box-relative {602, 282, 642, 312} moved by (61, 62); the SMS
    // box needs no shift.
    EXPECT_EQ(InkIn(type == 1 ? Box{680, 345, 720, 375} : Box{663, 344, 703, 374}, kGrey), 0);
    box.DestroyWindow();
  }
}

TEST_F(MsgDlgTest, RefreshShowsTheNewCallMessageAndCountsFiveAgain) {
  CMsgDlg& box = Open(u"첫 번째 배차", u"", 0);
  // Made directly rather than through Open, which would replace the box in m_box. Being on top, it
  // lets the refresh show that it raises the call message.
  CMsgDlg toast(u"결제", u"", 2, m_parent->Wnd());
  ASSERT_TRUE(toast.Create(138, m_parent->Wnd()));
  EXPECT_FALSE(IsFront(box));
  Run(3000);
  box.SetMsg(u"두 번째 배차", u"", 0);
  // SetMsg leaves the running countdown alone: 5 - 3 = 2. Only the refresh below starts it again
  // at 5.
  EXPECT_EQ(box.GetCountdown(), 2);
  box.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(IsFront(box));
  EXPECT_EQ(box.GetCountdown(), 5);
  // Counted from the refresh. Had the old countdown gone on, the box would have closed after 2
  // more seconds.
  Run(4900);
  EXPECT_TRUE(Open());
  Run(100);
  EXPECT_FALSE(Open());
  toast.DestroyWindow();
}

TEST_F(MsgDlgTest, RefreshOfAnSmsKeepsItsCountdownAndShowsTheRefreshTime) {
  CMsgDlg& box = Open(u"문자", u"20230101090000", 1);
  EXPECT_EQ(box.GetTimeText(), CString(u"2023/01/01 09:00:00"));
  Run(4000);
  box.SetMsg(u"새 문자", u"20230101090000", 1);
  box.SendMessage(UM_REFRESH, 0, 0);
  // The time passed to SetMsg is not the one shown. The refresh puts in the clock's time, which
  // starts at 12:00:00 and has run for 4 seconds.
  EXPECT_EQ(box.GetTimeText(), CString(u"2024/05/01 12:00:04"));
  // 4000 + 5900 = 9900 ms since opening. The box must close at 10000, so the refresh did not
  // restart the ten seconds.
  Run(5900);
  EXPECT_TRUE(Open());
  Run(100);
  EXPECT_FALSE(Open());
}

TEST_F(MsgDlgTest, TimeArgumentsAreShownByTheirLength) {
  struct Case {
    const char16_t* time;
    const char16_t* shown;
  } cases[] = {
      {u"20240229235958", u"2024/02/29 23:59:58"},
      {u"", u"2024/05/01 12:00:00"},
      {u"2024022923595", u"2024022923595"},
      {u"어제 저녁", u"어제 저녁"},
  };
  for (const Case& c : cases) {
    // Never created as a window, so the time text has to be ready once the constructor returns.
    // Only 14 characters are split into date and time; 13 are shown as they came, and an empty
    // argument gives the current time.
    CMsgDlg box(u"x", c.time, 8, nullptr);
    EXPECT_EQ(box.GetTimeText(), CString(c.shown)) << std::string(CString(c.time).GetLength(), '#');
  }
}

TEST_F(MsgDlgTest, PrefixesAreNotShown) {
  // With a call id behind the marker, everything up to the first blank is cut and later blanks
  // stay. Without a blank only the marker itself goes. Type 0 cuts nothing.
  struct Case {
    const char* name;
    int type;
    const char16_t* text;
    const char16_t* shown;
    int cancel;
  } cases[] = {
      {"no countdown", 1, u"@NC@방송 안내", u"방송 안내", 0},
      {"cancel with a blank", 1, u"#CALL_CANCEL#123 고객 취소 안내", u"고객 취소 안내", 1},
      {"cancel without a blank", 8, u"#CALL_CANCEL#취소", u"취소", 1},
      {"prefix is case-sensitive", 1, u"@nc@방송", u"@nc@방송", 0},
      {"a call message keeps its text", 0, u"@NC@배차", u"@NC@배차", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMsgDlg box(c.text, u"", c.type, nullptr);
    EXPECT_EQ(box.GetShownText(), CString(c.shown));
    EXPECT_EQ(box.IsCallCancel(), c.cancel);
  }
}

// A notice left open while the next call was dispatched: its close and its boarding-failure
// button report the call it cancelled, not whatever call is current by then.
TEST_F(MsgDlgTest, CancelNoticeReportsItsOwnCallId) {
  struct Case {
    const char* name;
    int type;
    Box button;
    // True for an SMS box, which sends 3041 after its cancel report; a notice detail sends the
    // report alone.
    bool showNewSms;
  } cases[] = {{"SMS, boarding failure", 1, kOk, true},
               {"SMS, close", 1, kClose, true},
               {"notice detail, boarding failure", 8, kOk, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(u"#CALL_CANCEL#2024050112000001 고객이 취소했습니다.", u"", c.type, "2024050112000001");
    // Six times the ten seconds of a plain SMS: a cancel notice does not close by itself, which is
    // how it can outlive its call.
    Run(60000);  // meanwhile the main window dispatched call ...02
    const CPoint mid = Middle(c.button, CPoint(0, 0));
    Tap(mid.x, mid.y);
    EXPECT_FALSE(Open());
    const std::vector<Received> got = m_parent->Take();
    // Stops here on a wrong count, because got[0] and got[1] are read below.
    ASSERT_EQ(got.size(), c.showNewSms ? 2u : 1u);
    EXPECT_EQ(got[0].message, 3036u);
    EXPECT_EQ(got[0].kind, Kind::kSent);
    EXPECT_EQ(got[0].wParam, 45u);
    EXPECT_EQ(got[0].text, "2024050112000001");
    if (c.showNewSms) {
      EXPECT_EQ(got[1], Sent(3041, 1, 0));
    }
  }
}

TEST_F(MsgDlgTest, ARefreshedCancelNoticeReportsTheIdItWasRefreshedWith) {
  CMsgDlg& box = Open(u"#CALL_CANCEL#1 취소", u"", 1, "2024050112000001");
  box.SetMsg(u"#CALL_CANCEL#2 취소", u"", 1);
  box.SetCancelCallId("2024050112000002");
  const CPoint ok = Middle(kOk, CPoint(0, 0));
  Touch(Mouse::kDown, ok.x, ok.y);
  // The refresh comes between press and release. The press must survive it, and the id is taken at
  // the release, so the report names ...02.
  box.SendMessage(UM_REFRESH, 0, 0);
  Touch(Mouse::kUp, ok.x, ok.y);
  const std::vector<Received> got = m_parent->Take();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].text, "2024050112000002");
}

TEST_F(MsgDlgTest, CloseFromTheOwnerTellsOnlyAnSmsBoxs) {
  for (int type : {1, 8, 0}) {
    SCOPED_TRACE(type);
    CMsgDlg& box = Open(u"닫기", u"", type);
    EXPECT_EQ(box.SendMessage(UM_CLOSE, 0, 0), 1);
    EXPECT_FALSE(Open());
    // The tests that expect the posted 3036 with wParam 37 read the record with Take(true).
    const std::vector<Received> got = m_parent->Take(true);
    std::vector<Received> expected;
    // Order matters in the comparison: the SMS's own report comes before the message about the
    // closing that all three types post.
    if (type == 1) expected.push_back(Sent(3041, 1, 0));
    expected.push_back(Posted(3036, 37, 0));
    EXPECT_EQ(got, expected);
  }
}

// Notices at the box's limits choose the largest rung whose greedy wrap fits: the box is 678
// wide and 191 high, so 52 px allows 3 rows (line 54), 45 and 40 px 4 (47, 42), 33 px 5, 28 px
// 6, 24 px 7, 21 px 8, 18 px 9 and 16 px 10.
TEST_F(MsgDlgTest, LongNoticesTakeTheLadderSizeTheirWrapNeeds) {
  // heights, rows and perLine share one index: entry 0 is 52 px with 3 rows, since 3 x 54 = 162
  // fits into 191 and 4 x 54 = 216 does not.
  const int heights[] = {52, 45, 40, 33, 28, 24, 21, 18, 16};
  const int rows[] = {3, 4, 4, 5, 6, 7, 8, 9, 10};
  // Syllables a line holds at each size, measured with the box's own face.
  int perLine[9];
  HDC screen = GetDC(NULL);
  HDC hdc = CreateCompatibleDC(screen);
  for (int i = 0; i < 9; ++i) {
    // Has to ask for the same face, weight and kind of height as the box does, or the capacities
    // computed here would not match its wrap. A positive height means the cell height.
    HFONT f = CreateFontW(heights[i], 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 4, 0, u"나눔고딕");
    HGDIOBJ old = SelectObject(hdc, f);
    SIZE one{}, ten{};
    GetTextExtentPoint32W(hdc, u"한", 1, &one);
    GetTextExtentPoint32W(hdc, u"한한한한한한한한한한", 10, &ten);
    // The division below is only right if ten syllables are exactly ten times as wide as one.
    ASSERT_EQ(ten.cx, 10 * one.cx) << "Hangul advances add up";
    perLine[i] = 678 / one.cx;
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(hdc, old);
    DeleteObject(f);
  }
  DeleteDC(hdc);
  ReleaseDC(NULL, screen);

  struct Case {
    const char* name;
    int syllables;
    // The largest size that fits wins, so some expectations depend on the measured widths: a text
    // that fills five rows at 33 px is expected at 40 if four rows of that size hold it too.
    int size;
  } cases[] = {
      {"fills 52 px exactly", perLine[0] * rows[0], 52},
      {"one syllable more than 52 px holds", perLine[0] * rows[0] + 1, perLine[1] * rows[1] >= perLine[0] * rows[0] + 1 ? 45 : 40},
      {"fills 33 px exactly", perLine[3] * rows[3], perLine[2] * rows[2] >= perLine[3] * rows[3] ? 40 : 33},
      {"fills 16 px exactly", perLine[8] * rows[8], perLine[7] * rows[7] >= perLine[8] * rows[8] ? 18 : 16},
      {"too long for 16 px: cut at the bottom", perLine[8] * rows[8] + 40, 16},
      {"over the 1,023-character limit: cut, not blank", 1100, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString text;
    for (int i = 0; i < c.syllables; ++i) text += u"한";
    // The expected sizes count the syllables alone, so the prefix must be removed before the text
    // is fitted.
    CMsgDlg& box = Open(u"@NC@" + text, u"", 8);
    EXPECT_EQ(box.GetFittedSize(), c.size);
    EXPECT_GT(InkIn({56, 149, 734, 200}, kWhite), 200);
    // The text box covers x 56 to 734 and y 149 to 340. Even a text too long for the smallest size
    // must leave no ink outside it.
    EXPECT_EQ(InkIn({0, 341, 800, 353}, kWhite), 0) << "below the box";
    EXPECT_EQ(InkIn({735, 149, 800, 340}, kWhite), 0) << "right of the box";
    EXPECT_EQ(InkIn({0, 149, 55, 340}, kWhite), 0) << "left of the box";
    if (c.size == 45 || c.syllables == 1100) SavePng(std::string("msgbox_type8_fitted_") + std::to_string(c.size));
    // The size found is kept for the repaints and searched anew for a new text.
    box.SendMessage(UM_REFRESH, 0, 0);
    // 0 stands for not yet searched. The refresh clears the size and the paint that Pump lets
    // through finds it again.
    EXPECT_EQ(box.GetFittedSize(), 0);
    Pump();
    EXPECT_EQ(box.GetFittedSize(), c.size);
    box.DestroyWindow();
  }
}

}  // namespace
}  // namespace velk::test
