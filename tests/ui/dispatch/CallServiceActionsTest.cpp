// The call service screen's modes and actions: what each touch, key, refresh and timer tells the
// main dialog, and how (sent or posted), with the sounds played on the way.
#include <vector>

#include "CLogWriter.h"
#include "CallServiceFixture.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

// What the main dialog receives whenever the screen closes, in this order. A test that expects a
// close puts these after the events of the action itself.
const std::vector<ParentEvent> kClosed = {Posted(3036, 32, 0), Posted(3036, 37, 0)};

// Joins two event lists in order. The first is taken by value so it can be extended and returned;
// order matters because the tests compare whole vectors.
std::vector<ParentEvent> Then(std::vector<ParentEvent> a, const std::vector<ParentEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the touch table: the screen to open, the point to tap and everything the parent must
// receive from that tap. An empty expected list means the tap must have no effect the parent can
// notice.
struct TouchCase {
  const char* name;
  CallSetup setup;
  int x, y;  // the middle of a button's rectangle, or a place next to one
  std::vector<ParentEvent> expected;
  bool closes;
  // Compared only when the screen stays open; rows that close it carry -1 as a filler.
  int modeAfter;
};

// An offer is mode 0. The bracketed tag at the front of start, such as [T] or [V], picks the
// button layout and the opening sound, so tests vary the tag rather than a separate field.
CallSetup Offer(const char16_t* start, const char16_t* reserve = u"") {
  CallSetup s;
  s.mode = 0;
  s.start = start;
  s.dest = u"역삼동 르네상스호텔";
  s.reserve = reserve;
  return s;
}
// Same data as an offer, but in mode 1 and with a phone number. voice must be 1 for the call
// button to react, and a non-empty reserve such as kTour changes what the buttons do.
CallSetup Detail(const char16_t* start, int voice = 0, const char16_t* reserve = u"") {
  CallSetup s = Offer(start, reserve);
  s.mode = 1;
  s.phone = u"010-1234-5678";
  s.voiceCall = voice;
  return s;
}
// For the modes that need no call data. In mode 5 dest carries the registration state: 비등록 leaves
// the register button working, 등록 makes it dead.
CallSetup Status(int mode, const char16_t* dest = u"") {
  CallSetup s;
  s.mode = mode;
  s.dest = dest;
  return s;
}

// As the reserve text this turns the detail screen into a tour reservation. The place of the
// failure button, 701,433, then sends 16 instead of 2 with 5, close sends 16 as well, and route
// guidance is dead.
const char16_t kTour[] = u"관광예약2024/05/01 14:30";

TEST_F(CallServiceTest, EachTouchTellsTheParentWhatItsPictureSays) {
  // The same point can mean different things by mode, tag and reservation, so rows come in pairs
  // that differ in one input. Closing an offer counts as refusing it (1 with 2), while closing an
  // ordinary detail sends no answer. Answers are Sent, so the main dialog handles them before the
  // screen goes on to close; map and route requests are Posted. In modes 7 and 10 the details
  // button just plays the click and switches to mode 1.
  const TouchCase cases[] = {
      {"offer: accept", Offer(u"강남역 3번 출구"), 308, 433, Then({Sound(55), Sent(3036, 1, 1)}, kClosed), true, -1},
      {"offer: refuse", Offer(u"강남역 3번 출구"), 492, 433, Then({Sound(55), Sent(3036, 1, 2)}, kClosed), true, -1},
      {"offer: close refuses", Offer(u"[V]강남역"), 46, 29, Then({Sound(55), Sent(3036, 1, 2)}, kClosed), true, -1},
      {"offer: beside the buttons", Offer(u"강남역"), 200, 433, {}, false, 0},
      {"T offer: OK", Offer(u"[T]강남역"), 200, 445, Then({Sound(55), Sent(3036, 1, 1)}, kClosed), true, -1},
      {"T offer: cancel", Offer(u"[T]강남역"), 600, 445, Then({Sound(55), Sent(3036, 1, 2)}, kClosed), true, -1},
      {"T offer: close refuses", Offer(u"[T]강남역"), 46, 29, Then({Sound(55), Sent(3036, 1, 2)}, kClosed), true, -1},
      {"T offer: ordinary accept place", Offer(u"[T]강남역"), 308, 405, {}, false, 0},
      {"H offer: OK", Offer(u"[H]강남역"), 200, 445, Then({Sound(55), Sent(3036, 1, 1)}, kClosed), true, -1},
      {"detail: map view", Detail(u"강남역"), 99, 433, {Sound(55), Posted(3036, 4, 0)}, false, 1},
      {"detail: route guidance", Detail(u"강남역"), 282, 433, {Sound(55), Posted(3036, 3, 0)}, false, 1},
      {"detail: boarding failure", Detail(u"강남역"), 701, 433, Then({Sound(55), Sent(3036, 2, 5)}, kClosed), true, -1},
      {"detail: voice call", Detail(u"강남역", 1), 465, 433, {Sound(55), Sent(3038, 12, 0)}, false, 1},
      {"detail: no voice call without the flag", Detail(u"강남역", 0), 465, 433, {}, false, 1},
      {"detail: no voice call for a Chinese tourist", Detail(u"[중]강남역", 1), 465, 433, {}, false, 1},
      {"detail: close", Detail(u"강남역"), 46, 29, Then({Sound(55)}, kClosed), true, -1},
      {"tour reservation: tour OK in the failure place", Detail(u"강남역", 0, kTour), 701, 433,
       Then({Sound(55), Sent(3036, 16, 0)}, kClosed), true, -1},
      {"tour reservation: close acknowledges", Detail(u"강남역", 0, kTour), 46, 29,
       Then({Sound(55), Sent(3036, 16, 0)}, kClosed), true, -1},
      {"tour reservation: no route guidance", Detail(u"강남역", 0, kTour), 282, 433, {}, false, 1},
      {"tour reservation: map view", Detail(u"강남역", 0, kTour), 99, 433, {Sound(55), Posted(3036, 4, 0)}, false, 1},
      {"T detail: location", Detail(u"[T]강남역"), 133, 445, {Sound(55), Posted(3036, 4, 0)}, false, 1},
      {"T detail: route", Detail(u"[T]강남역"), 400, 445, {Sound(55), Posted(3036, 3, 0)}, false, 1},
      {"T detail: failure", Detail(u"[T]강남역"), 666, 445, Then({Sound(55), Sent(3036, 2, 5)}, kClosed), true, -1},
      {"T detail: call", Detail(u"[T]강남역", 1), 744, 335, {Sound(55), Sent(3038, 12, 0)}, false, 1},
      {"T detail: no call without the flag", Detail(u"[T]강남역", 0), 744, 335, {}, false, 1},
      {"T detail: close", Detail(u"[H]강남역"), 46, 29, Then({Sound(55)}, kClosed), true, -1},
      {"T tour reservation: tour OK", Detail(u"[T]강남역", 0, kTour), 701, 433,
       Then({Sound(55), Sent(3036, 16, 0)}, kClosed), true, -1},
      {"T tour reservation: route place is dead", Detail(u"[T]강남역", 0, kTour), 400, 445, {}, false, 1},
      {"waiting area unregistered: register", Status(5, u"비등록"), 328, 420, {Sound(55), Sent(3040, 3, 0)}, false, 5},
      {"waiting area registered: silent", Status(5, u"등록"), 328, 420, {}, false, 5},
      {"to the customer: details", Status(7), 328, 420, {Sound(55)}, false, 1},
      {"take-on dispatched: details", Status(10), 328, 420, {Sound(55)}, false, 1},
      {"on board: manual take-on", Status(8), 328, 420, {Sound(55), Sent(3036, 24, 1)}, false, 8},
      {"vacant: close", Status(6), 46, 29, Then({Sound(55)}, kClosed), true, -1},
      {"vacant: no other button", Status(6), 328, 420, {}, false, 6},
      {"on board: no details button", Status(2), 328, 420, {}, false, 2},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.setup);
    // Drops what opening produced, such as the sound an offer plays, so that got holds the effect
    // of the tap alone.
    m_parent.Take();
    Tap(c.x, c.y);
    const std::vector<ParentEvent> got = m_parent.Take();
    EXPECT_EQ(got, c.expected) << "got:" << Describe(got) << "\nwanted:" << Describe(c.expected);
    EXPECT_EQ(IsOpen(), !c.closes);
    if (!c.closes) {
      EXPECT_EQ(m_screen->GetMode(), c.modeAfter);
    }
    // The screen goes first and the record is emptied after it, so events from its destruction do
    // not count in the next row.
    m_screen.reset();
    m_parent.Take();
  }
}

TEST_F(CallServiceTest, SlidingOffAButtonUnpressesIt) {
  Open(Offer(u"강남역"));
  m_parent.Take();
  Touch(Mouse::kDown, 308, 433);
  // 3 is the index of the accept button of an ordinary offer; -1 means no button is pressed.
  EXPECT_EQ(m_screen->GetPressedIndex(), 3);
  Touch(Mouse::kMove, 308, 300);
  EXPECT_EQ(m_screen->GetPressedIndex(), -1);
  // Coming back onto the button does not press it again, so the release here is no answer and the
  // offer stays open.
  Touch(Mouse::kMove, 308, 433);
  Touch(Mouse::kUp, 308, 433);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});
  EXPECT_TRUE(IsOpen());
}

TEST_F(CallServiceTest, ModeSoundsAtOpening) {
  // An offer plays its sound directly, while a detail asks the main dialog with 3036, 36 and a
  // number, and only if announce is set. For the tags V, T, H, 강 and 후 the detail's number is one
  // above the offer's: [V] gives 75 and then 76. An offer with [중] sounds like an untagged one,
  // 59, and a detail with the unknown tag [A] falls back to 1. The vacant mode is silent whatever
  // the tag and flag say.
  struct Case {
    const char* name;
    int mode;
    const char16_t* start;
    int announce;
    std::vector<ParentEvent> expected;
  } cases[] = {
      {"offer [V]", 0, u"[V]강남역", 0, {Sound(75)}},
      {"offer [T]", 0, u"[T]강남역", 0, {Sound(70)}},
      {"offer [H]", 0, u"[H]강남역", 0, {Sound(78)}},
      {"offer [강]", 0, u"[강]화곡역", 0, {Sound(80)}},
      {"offer [후]", 0, u"[후]강남역", 0, {Sound(82)}},
      {"offer [중]", 0, u"[중]명동", 0, {Sound(59)}},
      {"offer untagged", 0, u"강남역", 1, {Sound(59)}},
      {"detail [V] announced", 1, u"[V]강남역", 1, {Sent(3036, 36, 76)}},
      {"detail [T] announced", 1, u"[T]강남역", 1, {Sent(3036, 36, 71)}},
      {"detail [H] announced", 1, u"[H]강남역", 1, {Sent(3036, 36, 79)}},
      {"detail [강] announced", 1, u"[강]화곡역", 1, {Sent(3036, 36, 81)}},
      {"detail [후] announced", 1, u"[후]강남역", 1, {Sent(3036, 36, 83)}},
      {"detail untagged announced", 1, u"[A]강남역", 1, {Sent(3036, 36, 1)}},
      {"detail not announced", 1, u"[V]강남역", 0, {}},
      {"vacant", 6, u"[V]강남역", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallSetup s = Offer(c.start);
    s.mode = c.mode;
    s.announce = c.announce;
    Open(s);
    const std::vector<ParentEvent> got = m_parent.Take();
    EXPECT_EQ(got, c.expected) << "got:" << Describe(got);
    m_screen.reset();
    m_parent.Take();
  }
}

// The outcome of a refresh depends on the mode shown before it, so the order of the updates
// matters: mode 7 is ignored while the details (1) are shown but adopted from vacant (6).
TEST_F(CallServiceTest, RefreshAdoptsAndPlaysOnlyOnAModeChange) {
  CallSetup detail = Detail(u"[V]강남역");
  detail.announce = 1;
  Open(detail);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Sent(3036, 36, 76)});

  // The main dialog moves on to driving to the customer: the details stay.
  CallSetup driving = detail;
  driving.mode = 7;
  Update(driving);
  EXPECT_EQ(m_screen->GetMode(), 1);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});

  Update(Status(6));
  EXPECT_EQ(m_screen->GetMode(), 6);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});
  // The same mode a second time: nothing is played or sent.
  Update(Status(6));
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});
  Update(Offer(u"[후]강남역"));
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Sound(82)});
  // The announcement comes again for the same call, because the mode changed from 0 to 1.
  Update(detail);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Sent(3036, 36, 76)});
  // From 6 a 7 is a 7.
  Update(Status(6));
  Update(driving);
  EXPECT_EQ(m_screen->GetMode(), 7);
  EXPECT_TRUE(IsOpen());
}

TEST_F(CallServiceTest, CloseRequestsKeepAnUnansweredOffer) {
  // With wParam 0 an open offer declines to close and returns 0; with 1 it closes. The other modes
  // tried here close even with 0. The return value tells the caller whether the screen closed.
  struct Case {
    const char* name;
    CallSetup setup;
    WPARAM wParam;
    LRESULT answer;
    bool closes;
  } cases[] = {
      {"offer, wParam 0", Offer(u"강남역"), 0, 0, false},
      {"offer, wParam 1", Offer(u"강남역"), 1, 1, true},
      {"vacant, wParam 0", Status(6), 0, 1, true},
      {"detail, wParam 0", Detail(u"강남역"), 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.setup);
    m_parent.Take();
    EXPECT_EQ(m_screen->SendMessage(UM_CLOSE, c.wParam, 0), c.answer);
    EXPECT_EQ(IsOpen(), !c.closes);
    // Closing an offer this way posts only the closing messages. No refusal (3036, 1, 2) is sent,
    // unlike a tap on its close button.
    EXPECT_EQ(m_parent.Take(), c.closes ? kClosed : std::vector<ParentEvent>{});
    m_screen.reset();
    m_parent.Take();
  }
}

TEST_F(CallServiceTest, OfferKeysAnswerOnlyAnOfferAndAreLogged) {
  LogLineByLine();
  CLogWriter::Instance()->LoadSwitches();
  // The key travels in wParam and only its low byte is read: 0x1200 + 'A' is 0x1241, whose low
  // byte 0x41 is 'A'. No click sound is expected, as no button was touched.
  struct Case {
    const char* name;
    CallSetup setup;
    WPARAM key;
    std::vector<ParentEvent> expected;
  } cases[] = {
      {"A accepts", Offer(u"강남역"), 'A', Then({Sent(3036, 1, 1)}, kClosed)},
      {"D declines", Offer(u"[T]강남역"), 'D', Then({Sent(3036, 1, 2)}, kClosed)},
      {"only the low byte counts", Offer(u"강남역"), 0x1200 + 'A', Then({Sent(3036, 1, 1)}, kClosed)},
      {"another key", Offer(u"강남역"), 'X', {}},
      {"A in the detail mode", Detail(u"강남역"), 'A', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.setup);
    m_parent.Take();
    // From outside the program: posted to the screen by any window.
    PostMessageW(m_screen->m_hWnd, 4124, c.key, 0);  // UM_OFFER_KEY
    // The key was posted, so the screen does not see it until the queue is run.
    Pump();
    const std::vector<ParentEvent> got = m_parent.Take();
    EXPECT_EQ(got, c.expected) << "got:" << Describe(got);
    // In this table a key that is acted on also closes the screen, so an empty list means it must
    // still be open.
    EXPECT_EQ(IsOpen(), c.expected.empty());
    m_screen.reset();
    m_parent.Take();
  }
  const std::string log = ReadHostFile("\\ResidentFlash\\Log\\velkaris-2024050112.log");
  size_t uses = 0;
  // Counts the name's occurrences in the log. Five keys must give five, so ignored keys are logged
  // too; 88 is 'X' in the offer and 65 is 'A' in the detail mode.
  for (size_t at = log.find("UM_OFFER_KEY"); at != std::string::npos; at = log.find("UM_OFFER_KEY", at + 1)) ++uses;
  EXPECT_EQ(uses, 5u) << log;
  EXPECT_NE(log.find("key[88] mode[0] ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("key[65] mode[1] ignored"), std::string::npos) << log;
}

TEST_F(CallServiceTest, RouteGuidanceIsAskedOnce20SecondsAfterTheDetailIsShown) {
  Open(Detail(u"[V]강남역"));
  m_parent.Take();
  // 19900 + 100 ms is exactly the 20 seconds. The request carries 1 as its last value, where the
  // route button's has 0, and the 40 seconds after it show that it is not repeated.
  Advance(19900);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});
  Advance(100);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Posted(3036, 3, 1)});
  Advance(40000);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});

  // A refresh into the detail mode starts the 20 s again; a later mode change does not stop it.
  Update(Detail(u"[V]강남역"));
  Advance(15000);
  // This refresh comes 15 seconds into the wait and starts it again. After 15 more, 30 in all,
  // nothing has been asked; the last 5 complete the 20 seconds, and the request goes out although
  // the screen is in mode 6 by then.
  Update(Detail(u"[V]강남역"));
  Advance(15000);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{});
  Update(Status(6));
  Advance(5000);
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Posted(3036, 3, 1)});

  // The details button does not start it.
  Open(Status(7));
  m_parent.Take();
  Tap(328, 420);
  EXPECT_EQ(m_screen->GetMode(), 1);
  Advance(30000);
  // The click of the tap is all that arrives in 30 seconds, although the screen shows the details
  // in mode 1.
  EXPECT_EQ(m_parent.Take(), std::vector<ParentEvent>{Sound(55)});
}

}  // namespace
}  // namespace velk::test
