// The voice destination search screen under a stand-in main dialog, with the test playing the
// voice-search thread (it finds "VoiceRec" and sends it its progress): the three modes and what
// moves between them, pages of four places, the map and route messages, the please-wait popup
// with its reminders and the fall-back after a failure, the hidden way back, and each mode's
// pixels at its layout.
#include <string>
#include <vector>

#include "CProvinceCode.h"
#include "CVoiceRecognizeDlg.h"
#include "ServicePopups.h"
#include "ServiceScreenFixture.h"
#include "VoicePlaceSource.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

// 3030 travels both ways: the screen sends it to the parent with 1 and the region's code, and the
// thread sends it to the screen with 2 while it recognises and 3 when the places are ready. 3025
// returns 1 once the screen has closed and 0 while the popup holds it open.
constexpr UINT kClose = 3025;
constexpr UINT kRefresh = 3026;
constexpr UINT kVoiceState = 3030;
constexpr UINT kConnecting = 3031;
constexpr UINT kResult = 3032;
const ParentEvent kClosed = Posted(3036, 37, 0);
const ParentEvent kStop = Sound(-1);  // a prompt that does not exist: whatever plays stops

const POINT kCloseKey{46, 29}, kPrevious{49, 132}, kNext{49, 330}, kMap{183, 434}, kRoute{377, 434},
    kBack{687, 434};
// A row's bar is 58 px high and its text starts 12 px below the bar's top, so both lists must move
// together.
const int kRowTops[4] = {88, 164, 239, 315};
const int kTextTops[4] = {100, 176, 251, 327};
POINT Row(int r) { return {435, kRowTops[r] + 29}; }
// Province k of the table: a 4 x 4 grid, column by column.
POINT Province(int k) { return {123 + 185 * (k / 4), 135 + 92 * (k % 4)}; }
const RECT kFull{0, 0, 800, 480};

// The places of the last search, as the voice search object would hand them over.
class Places : public CVoicePlaceSource {
 public:
  int GetPoiCount() override { return static_cast<int>(m_places.size()); }
  // i must lie in 0 to GetPoiCount() - 1; the index is not checked here.
  void GetPoi(VOICE_PLACE* p, int i) override { *p = m_places[static_cast<size_t>(i)]; }
  // n places "목적지 1" ... with longitude 4,580,000 + i and latitude 1,350,000 + i.
  void Fill(int n) {
    m_places.clear();
    for (int i = 0; i < n; ++i) {
      VOICE_PLACE p{};
      std::snprintf(p.szAddress, sizeof(p.szAddress), "목적지 %d", i + 1);  // CP949 bytes
      // Both coordinates carry the index, so a sent pair tells which place was chosen: 4580005 and
      // 1350005 belong to index 5, shown as number 6.
      p.nLongitude = 4580000 + i;
      p.nLatitude = 1350000 + i;
      m_places.push_back(p);
    }
  }
  std::vector<VOICE_PLACE> m_places;
};

// The please-wait popup: a flat panel in its place that keeps its texts.
class WaitPopup : public CDialog {
 public:
  WaitPopup(const CString& text, CWnd* parent) : CDialog(139, parent), m_text(text), m_pending(text) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 61, 62, 678, 356, SWP_SHOWWINDOW);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Handled without the base class, as the window no longer exists after DestroyWindow. The
    // object is not deleted here, so a popup can be closed and still have a pointer to it.
    if (message == 3025) {
      DestroyWindow();
      return 1;
    }
    // The new text takes effect with this message and not when it is set, so a screen that sets a
    // text but sends no 3026 still shows the old one to the test.
    if (message == 3026) {
      m_text = m_pending;
      InvalidateRect(NULL, FALSE);
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  void OnPaint() override {
    CPaintDC dc(this);
    RECT rc{0, 0, 678, 356};
    HBRUSH brush = CreateSolidBrush(RGB(90, 90, 110));
    FillRect(dc.GetSafeHdc(), &rc, brush);
    DeleteObject(brush);
  }
  CString m_text, m_pending;
};

// Counts the wait popups it makes, so a test can tell a popup that was given a new text from a
// second one.
class WaitPopups : public CServicePopupMaker {
 public:
  CDialog* NewMsgDlg(const CString&, const CString&, int, CWnd*) override { return nullptr; }
  // The maker keeps no pointer to the popup and creates no window for it; both are left to the
  // caller.
  CDialog* NewWaitMsgDlg(const CString& text, CWnd* parent) override {
    ++m_made;
    return new WaitPopup(text, parent);
  }
  // The cast holds because NewWaitMsgDlg is the one source of popups here and makes no other type.
  void SetWaitMsg(CDialog* popup, const CString& text) override { static_cast<WaitPopup*>(popup)->m_pending = text; }
  int m_made = 0;
};

class VoiceRecognizeTest : public ServiceScreenTest {
 protected:
  void SetUp() override {
    ServiceScreenTest::SetUp();
    SetVoicePlaceSource(&m_places);
    SetServicePopupMaker(&m_popups);
  }
  void TearDown() override {
    // The screen goes first, while the source and the maker it may still use are in place; the
    // pointers are then cleared because both objects die with the fixture.
    m_screen.reset();
    SetServicePopupMaker(NULL);
    SetVoicePlaceSource(NULL);
    ServiceScreenTest::TearDown();
  }
  // By default the results open at their first page with the way back allowed. Mode 0 is the
  // provinces, 1 listening and 2 the results.
  CVoiceRecognizeDlg& OpenSearch(int mode = 2, int page = 0, int allowBack = 1) {
    return Open(std::make_unique<CVoiceRecognizeDlg>(mode, page, allowBack, m_parentWnd.get()));
  }
  CVoiceRecognizeDlg& Search() { return static_cast<CVoiceRecognizeDlg&>(*m_screen); }
  void TapAt(POINT p) { Tap(p.x, p.y); }
  // The thread's sends go to the window it finds by its text.
  LRESULT Thread(UINT msg, WPARAM w) {
    // Looked up by title, and compared with the screen's own handle so that a leftover window of
    // the same name cannot take the message unnoticed.
    HWND h = FindWindowW(NULL, u"VoiceRec");
    EXPECT_EQ(h, m_screen->m_hWnd);
    LRESULT r = ::SendMessageW(h, msg, w, 0);
    Pump();
    return r;
  }
  std::u16string PopupText() {
    CDialog* p = Search().GetWaitPopup();
    // A popup whose window is gone counts as none, even when the screen still holds its object.
    return p != nullptr && ::IsWindow(p->m_hWnd) ? std::u16string(static_cast<WaitPopup*>(p)->m_text.GetString())
                                                 : u"(none)";
  }
  int PageMismatch(const Shot& shot, const std::u16string& text) {
    const RECT box{3, 200, 85, 270};
    return InkMismatch(shot, text, box, 30, RGB(255, 150, 0), DT_CENTER, box, shot.At(5, 268));
  }
  int RowMismatch(const Shot& shot, int r, const std::u16string& text) {
    const RECT box{155, kTextTops[r], 755, kTextTops[r] + 34};
    return InkMismatch(shot, text, box, 30, RGB(255, 255, 255), DT_LEFT, box, shot.At(160, kTextTops[r] + 32));
  }
  int WhiteIn(const Shot& shot, RECT rc) { return CountNear(shot, RGB(255, 255, 255), rc); }
  // Which mode's background shows in a corner no button, text or picture covers.
  int Background(const Shot& shot) {
    const char16_t* files[3] = {u"voice_main1.jpg", u"voice_main2.jpg", u"voice_main3.jpg"};
    // Starting at 5 thousandths, a picture has to beat that to count at all; -1 says no mode's
    // background is there.
    int best = -1, least = 5;
    for (int m = 0; m < 3; ++m) {
      const int d = ImageMismatch(shot, files[m], kFull, RECT{100, 0, 800, 75});
      if (d < least) best = m, least = d;
    }
    return best;
  }

  Places m_places;
  WaitPopups m_popups;
};

TEST_F(VoiceRecognizeTest, ResultsComeFourToAPage) {
  // Pages count from 0 and the text from 1: nine places fill pages of 4, 4 and 1, so the last page
  // is 2 and reads "3/3". With no places there is still one page, "1/1".
  const struct {
    const char* name;
    int places;
    int startPage;
    int shownPage, lastPage;
    const char16_t* pageText;
    int rows;            // rows with an address on the page shown
    int firstOnPage;     // number of its first place
  } cases[] = {
      {"eight places, first page", 8, 0, 0, 1, u"1/2", 4, 1},
      {"eight places, second page", 8, 1, 1, 1, u"2/2", 4, 5},
      {"nine places, the third page shows one row", 9, 2, 2, 2, u"3/3", 1, 9},
      {"a remembered page past the last is held at the last", 9, 7, 2, 2, u"3/3", 1, 9},
      {"four places are one page", 4, 1, 0, 0, u"1/1", 4, 1},
      {"no places", 0, 0, 0, 0, u"1/1", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_places.Fill(c.places);
    OpenSearch(2, c.startPage);
    EXPECT_EQ(Search().GetCurrentPage(), c.shownPage);
    EXPECT_EQ(Search().GetLastPage(), c.lastPage);
    Shot shot = Screen();
    EXPECT_LT(PageMismatch(shot, c.pageText), 100);
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(r);
      if (r < c.rows) {
        const std::string n = std::to_string(c.firstOnPage + r);
        EXPECT_LT(RowMismatch(shot, r, u"목적지 " + std::u16string(n.begin(), n.end())), 100);
      } else {
        // Rows past the last place are checked too, so an address drawn there by mistake is
        // caught.
        EXPECT_EQ(WhiteIn(shot, RECT{155, kTextTops[r], 755, kTextTops[r] + 34}), 0) << "an empty row";
      }
    }
    m_screen->DestroyWindow();
  }
  // Turning pages stops at both ends.
  m_places.Fill(9);
  OpenSearch(2, 0);
  Take();
  TapAt(kPrevious);
  EXPECT_EQ(Search().GetCurrentPage(), 0);
  // Three taps on next for two steps: page 0 goes to 1, then 2, and the third tap leaves it there.
  TapAt(kNext);
  TapAt(kNext);
  TapAt(kNext);
  EXPECT_EQ(Search().GetCurrentPage(), 2);
  EXPECT_LT(PageMismatch(Screen(), u"3/3"), 100);
  TapAt(kPrevious);
  EXPECT_LT(PageMismatch(Screen(), u"2/3"), 100);
  std::vector<ParentEvent> got = Take();
  // All five taps click, including the two that turn nothing.
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sound(55), Sound(55), Sound(55), Sound(55)})) << Describe(got);
}

TEST_F(VoiceRecognizeTest, FailureTextOnlyWhenAnEarlierSearchLeftItsFile) {
  m_places.Fill(0);
  // The failure text takes the place of the first row's address, hence the same top of 100.
  const RECT failBox{155, 100, 655, 134};
  OpenSearch();
  EXPECT_EQ(WhiteIn(Screen(), failBox), 0);
  m_screen->DestroyWindow();
  WriteHostFile("\\ResidentFlash\\Velkaris\\VoiceResult.dat", "");
  OpenSearch();
  Shot shot = Screen();
  Keep("voice_search_failed");
  EXPECT_LT(InkMismatch(shot, u"음성 인식에 실패하였습니다.", failBox, 30, RGB(255, 255, 255), DT_LEFT, failBox,
                        shot.At(160, 132)),
            100);
}

TEST_F(VoiceRecognizeTest, MapAndRouteSendTheChosenPlace) {
  // The second page starts at index 4, so its rows 0 and 1 hold indexes 4 and 5, and row 2 would
  // need index 6, which is past the end.
  m_places.Fill(6);
  OpenSearch();
  Take();
  // Nothing chosen yet: a click and nothing else.
  TapAt(kMap);
  TapAt(kRoute);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(55), Sound(55)}));
  // The second page's second row is place 6 (index 5); the third row holds nothing.
  TapAt(kNext);
  TapAt(Row(2));
  TapAt(kMap);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(55), Sound(55), Sound(55)})) << "an empty row chooses nothing";
  TapAt(Row(1));
  TapAt(kMap);
  std::vector<ParentEvent> got = Take();
  // The map key sends 3037 and then posts the place, longitude before latitude; the route key
  // below posts the place alone.
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sound(55), Sent(3037, 1, 0), Posted(3034, 4580005, 1350005)}))
      << Describe(got);
  TapAt(kRoute);
  got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Posted(3033, 4580005, 1350005)})) << Describe(got);
  // The chosen row in its chosen look.
  Shot shot = Screen();
  Keep("voice_search_results_chosen");
  // Just the bar's first 7 px are compared, left of the icon at 115 and the text at 155.
  EXPECT_LT(ImageMismatch(shot, u"voice_dest_selbar_sel.JPG", RECT{107, 164, 763, 222}, RECT{107, 164, 114, 222}), 5);
  EXPECT_LT(ImageMismatch(shot, u"voice_dest_selbar_icon_sel.JPG", RECT{115, 176, 149, 210}), 5);
  EXPECT_LT(ImageMismatch(shot, u"voice_dest_selbar_icon_nor.JPG", RECT{115, 100, 149, 134}), 5);
  // Turning the page forgets the choice.
  TapAt(kPrevious);
  TapAt(kMap);
  TapAt(kRoute);
  got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sound(55), Sound(55)})) << Describe(got);
  // Row 1 of the first page holds a place too, so a choice kept by row number would show here.
  EXPECT_LT(ImageMismatch(Screen(), u"voice_dest_selbar_icon_nor.JPG", RECT{115, 176, 149, 210}), 5);
}

TEST_F(VoiceRecognizeTest, AProvinceLeadsToListeningAndTheThreadsReportToResults) {
  m_places.Fill(0);
  OpenSearch();
  EXPECT_EQ(FindWindowW(NULL, u"VoiceRec"), m_screen->m_hWnd);
  Take();
  TapAt(kBack);
  EXPECT_EQ(Search().GetMode(), 0);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(55), Sound(37)}));
  EXPECT_EQ(Background(Screen()), 0);
  Keep("voice_search_provinces");
  // Buttons of another mode do not answer: the map key below the province grid.
  Tap(183, 460);
  // y = 460 is below the province keys, whose last row ends at 446, so not even a click may sound.
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});

  TapAt(Province(1));
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sent(3030, 1, 26000)})) << Describe(got);
  EXPECT_EQ(Search().GetMode(), 1);
  Shot shot = Screen();
  Keep("voice_search_listening");
  EXPECT_EQ(Background(shot), 1);
  // The sentence is drawn in two pieces: the name ends at x = 274 in orange and the rest starts at
  // 285 in white, so names of different lengths stay next to it.
  EXPECT_LT(InkMismatch(shot, u"부산광역시", RECT{64, 343, 274, 396}, 35, RGB(255, 144, 0), DT_RIGHT,
                        RECT{64, 343, 274, 396}, shot.At(70, 390)),
            100);
  EXPECT_LT(InkMismatch(shot, u"의 구체적인 목적지 명을", RECT{285, 343, 742, 396}, 35, RGB(255, 255, 255), DT_LEFT,
                        RECT{285, 343, 742, 396}, shot.At(740, 390)),
            100);
  EXPECT_LT(InkMismatch(shot, u"삑 소리 후 말씀해주십시오.", RECT{64, 396, 742, 449}, 35, RGB(255, 255, 255),
                        DT_CENTER, RECT{64, 396, 742, 449}, shot.At(70, 445)),
            100);
  // The microphone moves every 500 ms.
  const char16_t* mics[3] = {u"MIC_02.JPG", u"MIC_03.JPG", u"MIC_04.JPG"};
  const RECT mic{281, 82, 519, 320};
  // Four steps over three pictures, so the fourth shows the return to the first: 3 % 3 = 0.
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    Shot s = Screen();
    int best = -1, least = 5;
    for (int f = 0; f < 3; ++f) {
      const int d = ImageMismatch(s, mics[f], mic);
      if (d < least) best = f, least = d;
    }
    EXPECT_EQ(best, step % 3);
    Advance(500);
  }

  // The thread connects: the popup, its prompt and a reminder every 9 s.
  Take();
  Thread(kConnecting, 0);
  EXPECT_EQ(PopupText(), u"센터 서비스 연결 중입니다\r\n잠시만 기다려 주십시오");
  Keep("voice_search_connecting");
  // This span yields the prompt of the opening alone; the first reminder, the same sound, falls
  // due at 8900 + 100 = 9000 ms.
  Advance(8900);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(11)});
  Advance(100);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(11)});
  // Recognising: the same popup with the new text, its prompt, the reminder after 4 s then 9 s.
  Thread(kVoiceState, 2);
  EXPECT_EQ(PopupText(), u"음성인식 중입니다\r\n잠시만 기다려 주십시오");
  EXPECT_EQ(m_popups.m_made, 1);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(38)});
  Advance(4000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(11)});
  // No key answers and the main window cannot close the screen while the popup is open.
  TapAt(kCloseKey);
  EXPECT_EQ(Thread(kClose, 0), 0);
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  // Results: the popup goes, the prompt stops, the places show.
  m_places.Fill(3);
  // The new places must be in the source before this report, which makes the screen show them.
  Thread(kVoiceState, 3);
  EXPECT_EQ(PopupText(), u"(none)");
  EXPECT_EQ(Search().GetMode(), 2);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{kStop});
  shot = Screen();
  EXPECT_EQ(Background(shot), 2);
  EXPECT_LT(RowMismatch(shot, 2, u"목적지 3"), 100);
  Advance(9000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{}) << "no more reminders";
  // Now the main window may close it.
  EXPECT_EQ(Thread(kClose, 0), 1);
  EXPECT_FALSE(IsOpen());
}

TEST_F(VoiceRecognizeTest, AFailureFallsBackToTheProvincesAfterThreeSeconds) {
  const struct {
    const char* name;
    WPARAM code;
    const char16_t* text;
  } cases[] = {
      {"not recognised", 2, u"음성 인식에 실패하였습니다"},
      {"no service", 1, u"센터 서비스 연결에 실패하였습니다\r\n잠시 후에 사용하여 주십시오"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSearch(0);
    TapAt(Province(0));
    Thread(kVoiceState, 2);
    Take();
    Thread(kResult, c.code);
    EXPECT_EQ(PopupText(), c.text);
    Keep(std::string("voice_search_failure_") + std::to_string(c.code));
    // 2900 + 100 = 3000 ms: the failure text stands until then over the listening mode, and the
    // fall-back removes both.
    Advance(2900);
    EXPECT_EQ(Search().GetMode(), 1);
    EXPECT_EQ(Take(), std::vector<ParentEvent>{}) << "the reminder stopped";
    Advance(100);
    EXPECT_EQ(PopupText(), u"(none)");
    EXPECT_EQ(Search().GetMode(), 0);
    EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(37)});
    EXPECT_EQ(Background(Screen()), 0);
    // A reminder left running, due after 4 s or 9 s, would sound in this wait.
    Advance(9000);
    EXPECT_EQ(Take(), std::vector<ParentEvent>{});
    m_screen->DestroyWindow();
    Take();
  }
}

TEST_F(VoiceRecognizeTest, TheWayBackIsHiddenWhenNotAllowed) {
  m_places.Fill(2);
  OpenSearch(2, 0, 0);
  Shot shot = Screen();
  Keep("voice_search_results_no_back");
  EXPECT_LT(ImageMismatch(shot, u"hst_main.jpg", kFull, RECT{595, 390, 800, 480}), 5);
  Touch(Mouse::kDown, kBack.x, kBack.y);
  EXPECT_LT(ImageMismatch(Screen(), u"hst_main.jpg", kFull, RECT{595, 390, 800, 480}), 5) << "no pressed look";
  Touch(Mouse::kUp, kBack.x, kBack.y);
  EXPECT_EQ(Search().GetMode(), 2);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  m_screen->DestroyWindow();

  OpenSearch(2, 0, 1);
  // The counterpart with the key allowed: the same area must now match the results' own background
  // and not hst_main.jpg.
  EXPECT_LT(ImageMismatch(Screen(), u"voice_main3.jpg", kFull, RECT{595, 390, 800, 480}), 5);
  Touch(Mouse::kDown, kBack.x, kBack.y);
  shot = Screen();
  EXPECT_LT(ImageMismatch(shot, u"voice_dest_research_but_sel.jpg", RECT{598, 396, 777, 472}), 5);
  Touch(Mouse::kUp, kBack.x, kBack.y);
  EXPECT_EQ(Search().GetMode(), 0);
}

TEST_F(VoiceRecognizeTest, CloseKeyStopsThePromptAndEndsTheScreen) {
  OpenSearch(5);  // not a mode: the provinces
  EXPECT_EQ(Background(Screen()), 0);
  EXPECT_EQ(Search().GetMode(), 0);
  Take();
  // Key 15 is column 3, row 3: 123 + 185 * 3 = 678 and 135 + 92 * 3 = 411, inside the rectangle
  // checked below.
  Touch(Mouse::kDown, Province(15).x, Province(15).y);
  Shot shot = Screen();
  Keep("voice_search_provinces_pressed_jeju");
  EXPECT_LT(ImageMismatch(shot, u"voice_area_jeju_sel.jpg", RECT{597, 376, 760, 446}), 5);
  Touch(Mouse::kUp, Province(15).x, Province(15).y);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(55), Sent(3030, 1, 50000)}));
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(Search().GetMode(), 1) << "a refresh only repaints";
  TapAt(kCloseKey);
  EXPECT_FALSE(IsOpen());
  std::vector<ParentEvent> got = Take();
  // The prompt is stopped before the main window hears of the close.
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), kStop, kClosed})) << Describe(got);
  // With the window gone the thread's lookup by title finds nothing, so a late report reaches no
  // screen.
  EXPECT_EQ(FindWindowW(NULL, u"VoiceRec"), static_cast<HWND>(NULL));
}

TEST_F(VoiceRecognizeTest, EachProvinceKeyAsksForItsRegionAndNamesIt) {
  // In the order of the keys, so the index serves Province(k) too: k = 7 is column 1, row 3, at
  // (308, 411). The codes skip numbers, 31000 to 41000 and 48000 to 50000, so they cannot be
  // worked out from k.
  const struct {
    const char16_t* name;
    LPARAM code;
  } provinces[16] = {
      {u"서울특별시", 11000}, {u"부산광역시", 26000}, {u"대구광역시", 27000}, {u"인천광역시", 28000},
      {u"광주광역시", 29000}, {u"대전광역시", 30000}, {u"울산광역시", 31000}, {u"경기도", 41000},
      {u"강원도", 42000},     {u"충청북도", 43000},   {u"충청남도", 44000},   {u"전라북도", 45000},
      {u"전라남도", 46000},   {u"경상북도", 47000},   {u"경상남도", 48000},   {u"제주도", 50000},
  };
  const RECT nameBox{64, 343, 274, 396};
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    // A key press leaves the provinces, so each key needs a screen of its own.
    OpenSearch(0);
    Take();
    TapAt(Province(k));
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sent(3030, 1, provinces[k].code)})) << Describe(got);
    Shot shot = Screen();
    EXPECT_LT(InkMismatch(shot, provinces[k].name, nameBox, 35, RGB(255, 144, 0), DT_RIGHT, nameBox, shot.At(70, 390)),
              100);
    m_screen->DestroyWindow();
    Take();
  }
}

}  // namespace
}  // namespace velk::test
