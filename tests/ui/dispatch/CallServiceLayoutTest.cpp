// What the call service screen shows in each mode, checked at the layout's coordinates with the
// default image set: each picture and button against its file at its rectangle, each text's ink
// against the same text drawn at the font size and rectangle it belongs in. Every mode's screen
// is kept as a PNG for a reader.
#include <string>
#include <vector>

#include "CallServiceFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kOrange = RGB(255, 156, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kPaleGreen = RGB(250, 255, 159);
constexpr COLORREF kAmber = RGB(255, 138, 0);
// DT_VCENTER is 4; DT_CENTER adds 1 and DT_RIGHT adds 2, while DT_LEFT is 0.
constexpr UINT kLeft = 4, kCenter = 5, kRight = 6;  // the layouts' DrawTextW formats

const char16_t kLongName[] = u"서울특별시 강남구 테헤란로 152 강남파이낸스센터";  // 27 characters
const char16_t kDest[] = u"역삼동 르네상스호텔";                                 // 10 characters
// Four characters of prefix, then the date. The tests expect the date and time alone on the
// screen, and the shorter prefix without 예약 selects another title in mode 1.
const char16_t kTour[] = u"관광예약2024/05/01 14:30";

// Glyph edges blend with what lies under them, which the reference drawing has only roughly
// (the plain backdrop colour): thousandths of the ink.
constexpr int kInkNoise = 25;
constexpr COLORREF kBackdrop = RGB(46, 58, 74);  // the default set's screen backgrounds
constexpr COLORREF kPanel = RGB(200, 211, 223);  // and its smaller pictures

// Widens the area searched for stray ink, so text that spills out of its box is counted too.
RECT Inflate(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }
// Turns a box given by its size into edges: 97, 81, 681, 134 becomes left 97, top 81, right 778,
// bottom 215.
RECT BoxRect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// One image file and the screen rectangle it must fill, given as edges rather than as a size.
struct Picture {
  const char16_t* file;
  RECT rc;
  int overlaid = 0;  // thousandths of it that a text drawn over it may cover
};

// Turns the mismatch scores of a screen shot into expectations. A test takes the shot once and
// checks it many times; after a touch or a clock step it needs a new one, since a Shot already
// taken does not follow the screen.
class CallServiceLayoutTest : public CallServiceTest {
 protected:
  // The file, pixel for pixel within a JPEG's noise, except where a text is drawn over it.
  void ExpectPictures(const Shot& shot, const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
      // Narrows the name one character at a time, which works because the image file names here
      // are plain ASCII.
      SCOPED_TRACE(std::string(p.file, p.file + std::char_traits<char16_t>::length(p.file)));
      // The score is in thousandths. The 2 is for JPEG noise; a picture with overlaid at 150 may
      // therefore score up to 152.
      EXPECT_LE(ImageMismatch(shot, p.file, p.rc), 2 + p.overlaid);
    }
  }
  void ExpectAbsent(const Shot& shot, const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
      SCOPED_TRACE(std::string(p.file, p.file + std::char_traits<char16_t>::length(p.file)));
      // The bar is far from the one for a match: a plain picture scoring from 3 to 199 fails as
      // present and as absent alike, so a half-drawn or shifted picture cannot pass for either.
      EXPECT_GE(ImageMismatch(shot, p.file, p.rc), 200);
    }
  }
  // One line of text in its rectangle: the same ink, and none around it.
  void ExpectText(const Shot& shot, const std::u16string& text, int font, COLORREF colour, RECT rc, UINT format,
                  COLORREF under = kBackdrop) {
    SCOPED_TRACE(std::string("text at ") + std::to_string(rc.left) + "," + std::to_string(rc.top));
    // The margin makes stray ink count against the text: a rectangle of 535, 11, 790, 48 is
    // searched from 527, 8 to 798, 51. Other text of the same colour must stay out of that margin.
    const RECT area = {rc.left - 8, rc.top - 3, rc.right + 8, rc.bottom + 3};
    const int bad = InkMismatch(shot, {{text, rc}}, font, colour, format, area, under);
    // A negative score would slip under the upper limit below, so it is refused first. It points
    // at the expectation itself, for example a text that leaves no ink in the reference.
    EXPECT_GE(bad, 0) << "no ink expected?";
    EXPECT_LE(bad, kInkNoise);
  }
  // A shrink-to-fit text: wrapped at `font` with `lineHeight` in the box, nothing outside it.
  void ExpectFitted(const Shot& shot, const std::u16string& text, int font, int lineHeight, COLORREF colour, int x,
                    int y, int w, int h) {
    SCOPED_TRACE(std::string("fitted at ") + std::to_string(font));
    // The division drops the remainder, so only whole lines count: a height of 134 gives one line
    // at 115, two at 65 and four at 32. Text past the last whole line is not expected on the
    // screen.
    const std::vector<TextLine> lines = WrapLines(text, font, x, y, w, lineHeight, h / lineHeight);
    const int bad = InkMismatch(shot, lines, font, colour, kLeft, Inflate(BoxRect(x, y, w, h), 8), kBackdrop);
    EXPECT_GE(bad, 0) << "no ink expected?";
    EXPECT_LE(bad, kInkNoise);
  }
};

// Mode 0 with the common destination. Phone, memo and fee stay empty, so a test that wants them
// sets them before Open.
CallSetup Offer(const char16_t* start, const char16_t* reserve = u"") {
  CallSetup s;
  s.mode = 0;
  s.start = start;
  s.dest = kDest;
  s.reserve = reserve;
  return s;
}
// The same call after acceptance, in mode 1. The phone number is filled in even when voice is 0,
// so whether it appears is decided by the screen and not by missing data.
CallSetup Detail(const char16_t* start, int voice, const char16_t* reserve = u"") {
  CallSetup s = Offer(start, reserve);
  s.mode = 1;
  s.phone = u"010-1234-5678";
  s.voiceCall = voice;
  return s;
}

TEST_F(CallServiceLayoutTest, OrdinaryOfferShowsStartDestinationAndItsButtons) {
  // The bracketed letter at the front of the start name picks the call's kind. It is not drawn
  // with the name: the checks below expect a label at the top right and the name without its tag.
  Open(Offer(u"[V]강남역 3번 출구"));
  Keep("mode0-offer");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"op_subject_02.jpg", {112, 11, 405, 48}},
                        {u"op_non_number.jpg", {16, 332, 783, 380}},
                        {u"close_nor.jpg", {9, 7, 84, 51}},
                        {u"accept_but_nor.jpg", {224, 402, 392, 465}},
                        {u"no_but_nor.jpg", {408, 402, 576, 465}}});
  // These belong to the accepted call and to the tour reservation, so an ordinary offer must show
  // neither.
  ExpectAbsent(shot, {{u"pointview_but_nor.jpg", {15, 402, 183, 465}},
                      {u"tour_reser_req_title.jpg", {112, 11, 456, 48}}});
  ExpectText(shot, u"[바우처]", 32, kOrange, {500, 11, 788, 48}, kRight);
  // 9 characters: 120 is only for fewer than 8; 110 holds it on one line.
  ExpectFitted(shot, u"강남역 3번 출구", 110, 115, kOrange, 97, 81, 681, 134);
  // The 89-pixel box has room for one line of 75, so the ten characters must fit across 681 pixels
  // at this size.
  ExpectFitted(shot, kDest, 70, 75, kWhite, 97, 232, 681, 89);

  // The pressed look under a held finger, gone when the finger slides off.
  Touch(Mouse::kDown, 308, 433);
  Keep("mode0-offer-accept-held");
  ExpectPictures(Screen(), {{u"accept_but_sel.jpg", {224, 402, 392, 465}}, {u"no_but_nor.jpg", {408, 402, 576, 465}}});
  // The button's top edge is at 402, so y 300 is off it. The finger is also lifted there, so the
  // touch does not end on the button.
  Touch(Mouse::kMove, 308, 300);
  ExpectPictures(Screen(), {{u"accept_but_nor.jpg", {224, 402, 392, 465}}});
  Touch(Mouse::kUp, 308, 300);
}

TEST_F(CallServiceLayoutTest, TourReservationOfferShowsItsTitleAndTime) {
  Open(Offer(u"[A]강남역", kTour));
  Keep("mode0-tour-reservation");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"tour_reser_req_title.jpg", {112, 11, 456, 48}}, {u"to_clock.jpg", {497, 11, 531, 45}}});
  ExpectText(shot, u"2024/05/01 14:30", 26, kYellow, {535, 11, 790, 48}, kLeft);
  // "[A]" has no label: no orange up there but the name's.
  EXPECT_EQ(CountColour(shot, kOrange, {480, 0, 800, 70}), 0);
  // Three characters are under the limit of eight, so the name gets the largest size: one line of
  // 125 in the 134-pixel box.
  ExpectFitted(shot, u"강남역", 120, 125, kOrange, 97, 81, 681, 134);
}

TEST_F(CallServiceLayoutTest, TmapOfferShowsHeaderFeeAndFittedTexts) {
  CallSetup s = Offer(u"[T]서울특별시 강남구 테헤란로 152 강남파이낸스센터");
  s.memo = u"정문 앞 택시 승강장에서 기다립니다. 도착하시면 전화 주세요. 짐이 많아서 트렁크를 열어 주세요.";
  // The spaces are deliberate test data: the text expected below is 3000원, with the blanks gone
  // and the unit added.
  s.fee = u" 3000 ";
  Open(s);
  Keep("mode0-tmap-offer");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"tmap_subject_01.jpg", {569, 21, 784, 53}},
                        {u"tmap_01_ok_nor.jpg", {0, 410, 400, 480}},
                        {u"tmap_01_cancel_nor.jpg", {400, 410, 800, 480}}});
  // The ordinary accept button and the app call's banner must both be missing, as the tag alone
  // separates these three kinds of offer.
  ExpectAbsent(shot, {{u"accept_but_nor.jpg", {224, 402, 392, 465}}, {u"qzcall.jpg", {0, 0, 391, 55}}});
  ExpectText(shot, u"티맵 택시의 승객 콜비는 무료입니다.", 34, kPaleGreen, {87, 61, 771, 100}, kLeft);
  ExpectText(shot, u"3000원", 40, kPaleGreen, {87, 313, 351, 358}, kLeft);
  // Too wide for one line at 48: two lines at 36 in the 90-pixel box.
  ExpectFitted(shot, kLongName, 36, 38, kWhite, 87, 110, 653, 90);
  // Ten characters fit on one line at 80, so this box shows a larger size than the start name
  // above it, although both boxes measure the same.
  ExpectFitted(shot, kDest, 80, 82, kWhite, 87, 211, 653, 90);
  // The memo box holds one line at every size: a long memo ends at 22, cut after its first line.
  ExpectFitted(shot, s.memo, 22, 24, kWhite, 87, 370, 653, 40);

  // Its close button is not drawn, not even under the finger.
  Touch(Mouse::kDown, 46, 29);
  // Both the Tmap picture and the ordinary one are tried, since either would mean that the pressed
  // look was drawn.
  ExpectAbsent(Screen(), {{u"tmap_close_sel.jpg", {9, 7, 84, 51}}, {u"close_sel.jpg", {9, 7, 84, 51}}});
  // Slide off before lifting, so the touch does not end on the close rectangle and the screen is
  // not asked to close. The later tests leave their held buttons the same way.
  Touch(Mouse::kMove, 400, 200);
  Touch(Mouse::kUp, 400, 200);
}

TEST_F(CallServiceLayoutTest, AppCallOfferAddsItsPicturesAndHeader) {
  // An [H] call shares the header line and the fee box with the Tmap offer, but has its own
  // pictures and its own header text.
  CallSetup s = Offer(u"[H]강남역");
  s.fee = u"0";
  Open(s);
  Keep("mode0-app-call-offer");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"qzcall.jpg", {0, 0, 391, 55}}, {u"prepaid.jpg", {0, 310, 80, 360}}});
  ExpectText(shot, u"선불결제 콜앱을 설치하신 분만 접수바랍니다.", 34, kPaleGreen, {87, 61, 771, 100}, kLeft);
  EXPECT_EQ(CountColour(shot, kPaleGreen, {87, 313, 351, 358}), 0);  // a fee of 0 shows nothing
}

TEST_F(CallServiceLayoutTest, OrdinaryDetailShowsPhoneAndActions) {
  Open(Detail(u"강남역 3번 출구", 1));
  Keep("mode1-detail");
  Shot shot = Screen();
  // Only the number strip gets an allowance, because the phone number is drawn over it. The
  // buttons carry no separate text and must match in full.
  ExpectPictures(shot, {{u"op_subject_01.jpg", {112, 11, 405, 48}},
                        {u"op_number.jpg", {16, 332, 783, 380}, 150},
                        {u"close_nor.jpg", {9, 7, 84, 51}},
                        {u"pointview_but_nor.jpg", {15, 402, 183, 465}},
                        {u"roadguide_but_nor.jpg", {198, 402, 366, 465}},
                        {u"voicecall_nor.jpg", {381, 402, 549, 465}},
                        {u"takeonfail_but_nor.jpg", {617, 402, 785, 465}}});
  // The number lies on the strip's picture and not on the screen's background, so the reference is
  // blended against the panel colour. With the default backdrop the glyph edges would count as
  // wrong ink.
  ExpectText(shot, u"010-1234-5678", 36, kWhite, {98, 336, 773, 376}, kLeft, kPanel);
  ExpectFitted(shot, u"강남역 3번 출구", 110, 115, kOrange, 97, 81, 681, 134);
  // The middle of the failure button, which spans 617 to 785 and 402 to 465.
  Touch(Mouse::kDown, 701, 433);
  Keep("mode1-detail-failure-held");
  ExpectPictures(Screen(), {{u"takeonfail_but_sel.jpg", {617, 402, 785, 465}}});
  Touch(Mouse::kMove, 400, 200);
  Touch(Mouse::kUp, 400, 200);

  // Without the voice-call flag, and a Chinese tourist call with it: no call button, no number.
  Open(Detail(u"[중]명동역", 1));
  Keep("mode1-detail-chinese-tourist");
  shot = Screen();
  ExpectAbsent(shot, {{u"voicecall_nor.jpg", {381, 402, 549, 465}}});
  // Detail still supplies the phone number and the flag is 1, so the empty strip comes from the
  // call's kind. Pure white is the number's own colour.
  EXPECT_EQ(CountColour(shot, kWhite, {98, 336, 773, 376}), 0);
  ExpectText(shot, u"[중국인 관광콜]", 32, kOrange, {500, 11, 788, 48}, kRight);

  // A tour call that is not a reservation: the tour title.
  Open(Detail(u"강남역", 0, u"관광2024/05/01 14:30"));
  ExpectPictures(Screen(), {{u"tour_com_title.jpg", {112, 11, 456, 48}}});
}

TEST_F(CallServiceLayoutTest, TourReservationDetailShowsTourOkInPlaceOfTheFailure) {
  Open(Detail(u"강남역", 0, kTour));
  Keep("mode1-tour-reservation");
  Shot shot = Screen();
  // The tour button takes exactly the rectangle that the failure button has in an ordinary call,
  // so a match here also shows that the failure button is gone.
  ExpectPictures(shot, {{u"tour_ok_nor.jpg", {617, 402, 785, 465}},
                        {u"pointview_but_nor.jpg", {15, 402, 183, 465}},
                        {u"to_clock.jpg", {497, 11, 531, 45}},
                        {u"tour_reser_com_title.jpg", {112, 11, 456, 48}}});
  ExpectAbsent(shot, {{u"roadguide_but_nor.jpg", {198, 402, 366, 465}}});
  ExpectText(shot, u"2024/05/01 14:30", 26, kYellow, {535, 11, 790, 48}, kLeft);
  Touch(Mouse::kDown, 701, 433);
  // The same point that pressed the failure button in the ordinary detail now presses the tour
  // button.
  ExpectPictures(Screen(), {{u"tour_ok_sel.jpg", {617, 402, 785, 465}}});
  Touch(Mouse::kMove, 400, 200);
  Touch(Mouse::kUp, 400, 200);
}

TEST_F(CallServiceLayoutTest, TmapDetailShowsItsBarAndCall) {
  CallSetup s = Detail(u"[T]강남역", 1);
  s.fee = u"1500";
  Open(s);
  Keep("mode1-tmap-detail");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"tmap_subject_02.jpg", {569, 21, 784, 53}},
                        {u"tmap_number.jpg", {361, 313, 410, 358}},
                        {u"tmap_02_location_nor.jpg", {0, 410, 266, 480}},
                        {u"tmap_02_route_nor.jpg", {266, 410, 533, 480}},
                        {u"tmap_02_failure_nor.jpg", {533, 410, 800, 480}},
                        {u"tmap_02_call_nor.jpg", {695, 312, 793, 359}}});
  // The text starts at 420, ten pixels right of the number picture's edge at 410, so it lies on
  // the backdrop and needs no panel colour.
  ExpectText(shot, u"010-1234-5678", 32, kWhite, {420, 313, 687, 358}, kLeft);
  ExpectText(shot, u"1500원", 40, kPaleGreen, {87, 313, 351, 358}, kLeft);
  Touch(Mouse::kDown, 46, 29);
  Keep("mode1-tmap-detail-close-held");
  // Here the close button does show its pressed look, unlike in the Tmap offer, where the same
  // touch draws nothing.
  ExpectPictures(Screen(), {{u"tmap_close_sel.jpg", {9, 7, 84, 51}}});
  Touch(Mouse::kMove, 400, 200);
  Touch(Mouse::kUp, 400, 200);
}

TEST_F(CallServiceLayoutTest, TmapTourReservationDrawsTheButtonsThatReact) {
  // Both conditions hold at once, the [T] tag and a tour reservation. The reservation decides the
  // buttons: the ordinary tour ones appear and the three-part Tmap bar does not.
  Open(Detail(u"[T]강남역", 0, kTour));
  Keep("mode1-tmap-tour-reservation");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"tour_ok_nor.jpg", {617, 402, 785, 465}}, {u"pointview_but_nor.jpg", {15, 402, 183, 465}}});
  ExpectAbsent(shot, {{u"tmap_02_failure_nor.jpg", {533, 410, 800, 480}},
                      {u"tmap_02_route_nor.jpg", {266, 410, 533, 480}}});
}

// One status screen and what it must show. The first text is always centred; the second has its
// own format because mode 7 sets it to the left, and its rectangle is ignored when the text is
// nullptr.
struct StatusCase {
  const char* name;
  int mode;
  const char16_t* dest;
  std::vector<Picture> pictures;  // the status pictures and the one button
  std::vector<Picture> absent;
  const char16_t* first;
  RECT firstRc;
  const char16_t* second;  // nullptr: none
  RECT secondRc;
  UINT secondFormat;
};

// Rectangles shared by the cases below. kMid holds whichever single button a mode offers, so the
// same place is checked for the information, turn request and ride call buttons.
const RECT kConnect = {107, 122, 278, 212}, kDriver = {287, 239, 323, 268}, kPassenger = {237, 239, 273, 268};
const RECT kLight = {253, 215, 307, 233}, kZone = {142, 276, 244, 360}, kMid = {279, 387, 377, 453};

TEST_F(CallServiceLayoutTest, StatusModesShowTheirPicturesTextsAndSummary) {
  // Mode 5 comes twice because the destination text, not the mode, tells a registered driver from
  // an unregistered one. That text changes the zone picture, the button and the wording of the
  // second line.
  const StatusCase cases[] = {
      {"2 on board", 2, u"",
       {{u"connect_dis.jpg", kConnect}, {u"topLight_off.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"passenger.jpg", kPassenger}},
       {{u"infoview_but_nor.jpg", kMid}},
       u"고객이 탑승하여", {21, 373, 381, 418}, u"이동중입니다.", {21, 418, 381, 463}, kCenter},
      {"3 rest", 3, u"", {{u"connect_dis.jpg", kConnect}, {u"topLight_off.jpg", kLight}},
       {{u"DRIVER.JPG", kDriver}}, u"식사/휴식 중입니다.", {21, 373, 381, 418}, nullptr, {}, kCenter},
      {"5 registered", 5, u"등록",
       {{u"CONNECT.JPG", kConnect}, {u"topLight_on.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"WAITZONE.JPG", kZone}},
       {{u"req_turn_but_nor.jpg", kMid}},
       u"대기지역입니다.", {21, 373, 391, 418}, u"대기순번 3명", {21, 418, 391, 463}, kCenter},
      {"5 not registered", 5, u"비등록",
       {{u"CONNECT.JPG", kConnect}, {u"topLight_on.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"waitzone_dis.jpg", kZone}, {u"req_turn_but_nor.jpg", kMid}},
       {},
       u"대기지역입니다.", {21, 373, 289, 418}, u"대기인원 3명", {21, 418, 289, 463}, kCenter},
      {"6 vacant", 6, u"", {{u"CONNECT.JPG", kConnect}, {u"topLight_on.jpg", kLight}, {u"DRIVER.JPG", kDriver}},
       {{u"passenger.jpg", kPassenger}}, u"콜 대기중입니다.", {21, 373, 381, 418}, nullptr, {}, kCenter},
      {"7 to the customer", 7, u"",
       {{u"connect_dis.jpg", kConnect}, {u"topLight_off.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"reservation.jpg", {231, 248, 278, 270}}, {u"infoview_but_nor.jpg", kMid}},
       {},
       u"콜 고객의 출발지로", {21, 373, 269, 418}, u"이동 중입니다.", {36, 418, 381, 463}, kLeft},
      {"8 on board, take-on offered", 8, u"",
       {{u"connect_dis.jpg", kConnect}, {u"topLight_off.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"passenger.jpg", kPassenger}, {u"req_ridecall_nor.jpg", kMid}},
       {},
       u"고객이 탑승하여", {21, 373, 289, 418}, u"이동중입니다.", {21, 418, 289, 463}, kCenter},
      {"9 take-on possible", 9, u"",
       {{u"CONNECT.JPG", kConnect}, {u"topLight_off.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"passenger.jpg", kPassenger}},
       {},
       u"[승차중 배차] 고객 탑승 중", {21, 373, 381, 418}, u"배차를 받습니다.", {21, 418, 381, 463}, kCenter},
      {"10 take-on dispatched", 10, u"",
       {{u"connect_dis.jpg", kConnect}, {u"topLight_off.jpg", kLight}, {u"DRIVER.JPG", kDriver},
        {u"passenger.jpg", kPassenger}, {u"infoview_but_nor.jpg", kMid}},
       {},
       u"고객이 탑승하여", {21, 373, 289, 418}, u"이동중입니다.", {21, 418, 289, 463}, kCenter},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallSetup s;
    s.mode = c.mode;
    // Given in every case, so that the check for orange at the end of the loop has a name to catch
    // should one be drawn.
    s.start = u"강남역 대기지역";
    s.dest = c.dest;
    // In mode 5 this field carries the number shown in the waiting text, hence 3명 there. The other
    // modes get it too and must not show it in their lines.
    s.phone = u"3";
    // 90061 seconds are 25 hours, 1 minute and 1 second, which is the 25:01:01 expected below.
    // Hours run past 24 and do not turn into days.
    s.loginAgoMs = 90061000;
    s.successes = 7;
    s.failures = 2;
    s.loginTime = u"2024/05/01 08:00:00";
    Open(s);
    // 비등록 starts with 비 and 등록 does not, so the two mode 5 screens get separate files and the
    // second does not overwrite the first. An empty text yields its terminator here and adds no
    // suffix.
    std::string file = std::string("mode") + std::to_string(c.mode) + (c.dest[0] == u'비' ? "-unregistered" : "");
    Keep(file);
    Shot shot = Screen();
    ExpectPictures(shot, c.pictures);
    ExpectAbsent(shot, c.absent);
    ExpectText(shot, c.first, 32, kWhite, c.firstRc, kCenter);
    if (c.second) ExpectText(shot, c.second, 32, kWhite, c.secondRc, c.secondFormat);
    // The work summary beside it.
    ExpectText(shot, u"25:01:01", 32, kAmber, {540, 200, 761, 248}, kCenter);
    // The total is the sum of the two rows under it: 7 successes and 2 failures.
    ExpectText(shot, u"9", 32, kAmber, {605, 266, 714, 314}, kCenter);
    ExpectText(shot, u"7", 32, kAmber, {605, 333, 714, 381}, kCenter);
    ExpectText(shot, u"2", 32, kAmber, {605, 399, 714, 447}, kCenter);
    ExpectText(shot, u"2024/05/01 08:00:00", 22, kAmber, {535, 134, 766, 182}, kCenter);
    // The waiting-area name shows nowhere.
    EXPECT_EQ(CountColour(shot, kOrange, {0, 0, 800, 480}), 0);
  }
}

TEST_F(CallServiceLayoutTest, SummaryMovesEveryHalfSecondAndTheDispatchPictureBlinks) {
  CallSetup s;
  s.mode = 6;
  s.loginAgoMs = 90061000;
  Open(s);
  Touch(Mouse::kDown, 46, 29);
  Keep("mode6-close-held");
  ExpectPictures(Screen(), {{u"close_sel.jpg", {9, 7, 84, 51}}});
  // The close button has no resting picture of its own in this mode, so after the slide its place
  // must go back to the background.
  Touch(Mouse::kMove, 400, 300);
  Touch(Mouse::kUp, 400, 300);
  ExpectAbsent(Screen(), {{u"close_nor.jpg", {9, 7, 84, 51}}});  // at rest the background's own
  Advance(1000);
  // One second after 25:01:01, with no new data given to the screen: it reckons the time from the
  // login tick by itself.
  ExpectText(Screen(), u"25:01:02", 32, kAmber, {540, 200, 761, 248}, kCenter);

  // Hours count to 99 and start again.
  s.loginAgoMs = 360061000;
  // 360061 seconds are 100 hours, 1 minute and 1 second, so the hour field goes round to 00.
  Open(s);
  ExpectText(Screen(), u"00:01:01", 32, kAmber, {540, 200, 761, 248}, kCenter);
  // Info passes the zero on as it is, and the screen must then show zeros and not the time since
  // the device started.
  s.loginAgoMs = 0;
  Open(s);
  ExpectText(Screen(), u"00:00:00", 32, kAmber, {540, 200, 761, 248}, kCenter);

  s.mode = 4;
  s.reserve = kTour;
  Open(s);
  Keep("mode4");
  Shot shot = Screen();
  ExpectPictures(shot, {{u"topLight_on.jpg", kLight}, {u"DRIVER.JPG", kDriver}, {u"connecting_01.jpg", kConnect}});
  ExpectText(shot, u"예약중...", 32, kWhite, {21, 373, 381, 418}, kCenter);
  ExpectText(shot, u"결과는 잠시후 확정됩니다.", 32, kWhite, {21, 418, 381, 463}, kCenter);
  Advance(500);
  // Each step of 500 shows the other picture, so two steps bring the first one back.
  ExpectPictures(Screen(), {{u"connecting_02.jpg", kConnect}});
  Advance(500);
  ExpectPictures(Screen(), {{u"connecting_01.jpg", kConnect}});
  s.reserve = u"";
  // Update keeps the same window, so this also checks that a refresh replaces the old text.
  // Without a reservation the first line speaks of a dispatch.
  Update(s);
  ExpectText(Screen(), u"배차중...", 32, kWhite, {21, 373, 381, 418}, kCenter);

  // A mode the screen does not know shows the vacant screen.
  s.mode = 12;
  Open(s);
  ExpectText(Screen(), u"콜 대기중입니다.", 32, kWhite, {21, 373, 381, 418}, kCenter);
}

TEST_F(CallServiceLayoutTest, StartNameLadderSkipsItsLargestSizesForLongerNames) {
  // The length of the name sets the largest size tried, and the width may then force a smaller
  // one. Digits are narrow, so in the middle three cases a larger size would fit and only the
  // length rules it out.
  struct Case {
    const char* name;
    const char16_t* start;
    int font, lineHeight;
  } cases[] = {
      {"7 characters: 120", u"1234567", 120, 125},
      {"8 characters: 110, though 120 would hold it", u"12345678", 110, 115},
      {"10 characters: 100, though 110 would hold it", u"1234567890", 100, 105},
      {"12 characters: 90, though 100 would hold it", u"123456789012", 90, 95},
      {"27 characters: two lines of 60", kLongName, 60, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallSetup s = Offer(c.start);
    // The same long destination goes with every start name, which shows that the two texts are
    // sized independently.
    s.dest = kLongName;
    Open(s);
    Shot shot = Screen();
    ExpectFitted(shot, c.start, c.font, c.lineHeight, kOrange, 97, 81, 681, 134);
    // The destination at 27 characters: no line at 48 holds it, one at 36 does.
    ExpectFitted(shot, kLongName, 36, 42, kWhite, 97, 232, 681, 89);
  }
  // Outside the loop, so the picture kept is that of the last case, with the two-line start name.
  Keep("mode0-long-names");
}

TEST_F(CallServiceLayoutTest, ATextLongerThanTheWrapTakesIsCutNotBlank) {
  // Well past the 1023 characters used for the reference below, so the screen must cope with more
  // text than it can lay out at any size.
  std::u16string name(1100, u'가');
  Open(Offer(name.c_str()));
  Keep("mode0-overlong-name");
  // Four rows of 26 in the 134-pixel box, from the first characters.
  ExpectFitted(Screen(), name.substr(0, 1023), 26, 32, kOrange, 97, 81, 681, 134);
}

}  // namespace
}  // namespace velk::test
