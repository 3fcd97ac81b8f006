// The history screen over the real stores loaded from their files: pages of three, newest first,
// what it asks the main window to delete, the question and detail boxes, and what it draws.
#include <string>
#include <vector>

#include "CCallHst.h"
#include "CCallSmsHstDlg.h"
#include "CSmsHst.h"
#include "ServiceTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

const char16_t kFolder[] = u"\\ResidentFlash\\Velkaris";

// Key centres, from the key table.
const POINT kDeleteAll = {700, 29};
const POINT kUp = {49, 150};
const POINT kDown = {49, 380};
const POINT kClose = {46, 29};
const POINT kSwitch = {579, 28};
const POINT kDeleteRow[3] = {{733, 100}, {733, 231}, {733, 362}};
const POINT kOpenRow[3] = {{400, 157}, {400, 288}, {400, 419}};

std::string Utf16Le(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b += static_cast<char>(c & 0xff);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

std::u16string Stamp(int n) {
  CString s;
  s.Format(u"2024/05/%02d %02d:%02d:00", 1 + n / 1440 % 28, n / 60 % 24, n % 60);
  return std::u16string(s.GetString());
}

std::u16string Number(int n) {
  CString s;
  s.Format(u"%d", n);
  return std::u16string(s.GetString());
}

struct CallEntry {
  std::u16string result, start, arrival, extra;
};

class HistoryScreenTest : public ServiceScreenTest {
 protected:
  void TearDown() override {
    m_screen.reset();
    ServiceScreenTest::TearDown();
  }
  // A history file of entries, oldest first, loaded into its store.
  void WriteCalls(const char16_t* file, CCallHst& store, const std::vector<CallEntry>& entries) {
    std::u16string text;
    for (size_t i = 0; i < entries.size(); ++i) {
      const CallEntry& e = entries[i];
      text += Stamp(static_cast<int>(i)) + e.result + u"\t" + e.start + u"\t" + e.arrival + u"\t" + e.extra + u"\r\n";
    }
    WriteHostFile(std::string("\\ResidentFlash\\Velkaris\\") + (file[0] == u'C' ? "CallHst.dat" : "DefferredPaymentHst.dat"),
                  Utf16Le(text));
    store.Load(kFolder, file);
  }
  // n calls "출발 <i>" -> "도착 <i>", oldest (0) first.
  void Calls(int n) {
    std::vector<CallEntry> v;
    for (int i = 0; i < n; ++i) v.push_back({u"성공", u"출발 " + Number(i), u"도착 " + Number(i), u""});
    WriteCalls(u"CallHst.dat", g_CallHst, v);
  }
  void Notices(const std::vector<std::u16string>& texts) {
    std::u16string text;
    for (size_t i = 0; i < texts.size(); ++i) text += Stamp(static_cast<int>(i)) + texts[i] + u"\r\n";
    WriteHostFile("\\ResidentFlash\\Velkaris\\SmsHst.dat", Utf16Le(text));
    g_SmsHst.Load(kFolder, u"SmsHst.dat");
  }
  CCallSmsHstDlg& Open(int mode) {
    LoadImages();
    m_screen = std::make_unique<CCallSmsHstDlg>(mode, m_parent->Wnd());
    EXPECT_TRUE(m_screen->Create(129, m_parent->Wnd()));
    Pump();
    return *m_screen;
  }
  // The parent deletes as the main window does and has the screen reload.
  void ParentDeletes(CCallHst& calls) {
    m_parent->OnMessage([this, &calls](const Received& r) {
      if (r.message != 3028) return;
      if (r.lParam == 0) {
        if (r.wParam == HST_DELETE_ALL) g_SmsHst.DeleteAll(); else g_SmsHst.Delete(static_cast<int>(r.wParam));
      } else {
        if (r.wParam == HST_DELETE_ALL) calls.DeleteAll(); else calls.Delete(static_cast<int>(r.wParam));
      }
      ::SendMessageW(m_screen->m_hWnd, UM_REFRESH, 0, 0);
    });
  }
  void TapAt(POINT p) { Tap(p.x, p.y); }
  CPopupStandIn* Box(CDialog* p) { return static_cast<CPopupStandIn*>(p); }

  std::unique_ptr<CCallSmsHstDlg> m_screen;
};

TEST_F(HistoryScreenTest, PagesOfThreeEndAtTheLastPage) {
  struct Case {
    int count, lastPage;
  } cases[] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {1001, 333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Calls(c.count);
    CCallSmsHstDlg& d = Open(1);
    EXPECT_EQ(d.GetCount(), c.count);
    EXPECT_EQ(d.GetLastPage(), c.lastPage);
    for (int i = 0; i <= c.lastPage; ++i) TapAt(kDown);
    EXPECT_EQ(d.GetPage(), c.lastPage);
    TapAt(kUp);
    EXPECT_EQ(d.GetPage(), c.lastPage > 0 ? c.lastPage - 1 : 0);
    d.DestroyWindow();
  }
}

TEST_F(HistoryScreenTest, RowDeleteAsksForTheRowsEntryNewestFirst) {
  struct Case {
    const char* name;
    int count, page, row;
    long long entry;  // -1: the row is empty, nothing is asked
  } cases[] = {
      {"newest of 7", 7, 0, 0, 6},
      {"third row of page 2", 7, 1, 2, 1},
      {"oldest of 7, alone on page 3", 7, 2, 0, 0},
      {"empty row of page 3", 7, 2, 1, -1},
      {"only entry", 1, 0, 0, 0},
      {"newest of 1,001 is entry 1000", 1001, 0, 0, 1000},
      {"empty list", 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls(c.count);
    CCallSmsHstDlg& d = Open(1);
    for (int i = 0; i < c.page; ++i) TapAt(kDown);
    ASSERT_EQ(d.GetPage(), c.page);
    m_parent->Take();
    const size_t clicks = m_parent->Clicks();
    TapAt(kDeleteRow[c.row]);
    std::vector<Received> got = m_parent->Take();
    if (c.entry < 0) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(m_parent->Clicks(), clicks) << "an empty row's key is not pressed";
    } else {
      ASSERT_EQ(got, std::vector<Received>{Sent(3028, static_cast<WPARAM>(c.entry), 1)});
      EXPECT_EQ(got[0].soundsBefore, clicks + 1) << "the click comes first";
    }
    d.DestroyWindow();
  }
}

TEST_F(HistoryScreenTest, DeletingEntry1000OfALongHistoryDeletesThatEntryAlone) {
  Calls(1001);
  ParentDeletes(g_CallHst);
  CCallSmsHstDlg& d = Open(1);
  TapAt(kDeleteRow[0]);
  EXPECT_EQ(m_parent->Take(), std::vector<Received>{Sent(3028, 1000, 1)});
  EXPECT_EQ(g_CallHst.GetCount(), 1000);
  EXPECT_EQ(d.GetCount(), 1000);
  EXPECT_EQ(std::u16string(g_CallHst.GetStartName(999).GetString()), u"출발 999");
}

TEST_F(HistoryScreenTest, DeleteAllAsksFirstAndThenAsksForEveryEntryOfTheShownStore) {
  struct Case {
    const char* name;
    int mode;
    bool deferredView;
    const char16_t* question;
    LPARAM kind;
  } cases[] = {
      {"notices", 0, false, u"공지사항을 모두\r\n삭제하시겠습니까?", 0},
      {"calls", 1, false, u"콜이력을 모두\r\n삭제하시겠습니까?", 1},
      {"deferred payments", 1, true, u"후불정산콜이력을 모두\r\n삭제하시겠습니까?", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls(4);
    WriteCalls(u"DefferredPaymentHst.dat", g_DefferredPaymentHst, {{u"12000", u"가", u"나", u""}});
    Notices({u"공지 하나", u"공지 둘"});
    ParentDeletes(c.deferredView ? g_DefferredPaymentHst : g_CallHst);
    CCallSmsHstDlg& d = Open(c.mode);
    if (c.deferredView) TapAt(kSwitch);
    ASSERT_EQ(d.IsDeferredView(), c.deferredView ? 1 : 0);
    TapAt(kDeleteAll);
    ASSERT_TRUE(IsPopupOpen(d.GetQuestionBox()));
    CPopupStandIn* box = Box(d.GetQuestionBox());
    EXPECT_EQ(box->m_nType, 3);
    EXPECT_EQ(std::u16string(box->m_strText.GetString()), c.question);
    EXPECT_TRUE(box->m_strTime.IsEmpty());
    EXPECT_TRUE(m_parent->Take().empty()) << "nothing is deleted before the answer";

    // While the question is open no key of the screen answers.
    const int page = d.GetPage();
    TapAt(kDown);
    TapAt(kDeleteRow[0]);
    EXPECT_EQ(d.GetPage(), page);
    EXPECT_TRUE(m_parent->Take().empty());

    // Yes: the box tells the screen, as the message box does, and goes.
    ::SendMessageW(d.m_hWnd, UM_MSG_ANSWER, 0, 0);
    box->DestroyWindow();
    EXPECT_EQ(m_parent->Take(), std::vector<Received>{Sent(3028, 0xFFFFFFFFu, c.kind)});
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.GetLastPage(), 0);
    d.DestroyWindow();
    m_parent->OnMessage(nullptr);
  }
}

TEST_F(HistoryScreenTest, EmptyListsOfferNoDeleteAll) {
  Calls(0);
  CCallSmsHstDlg& d = Open(1);
  TapAt(kDeleteAll);
  EXPECT_EQ(d.GetQuestionBox(), nullptr);
  EXPECT_EQ(m_popups.m_nMade, 0);
}

TEST_F(HistoryScreenTest, ADeletionThatEmptiesTheLastPageMovesBackAPage) {
  Calls(4);
  ParentDeletes(g_CallHst);
  CCallSmsHstDlg& d = Open(1);
  TapAt(kDown);
  ASSERT_EQ(d.GetPage(), 1);
  TapAt(kDeleteRow[0]);
  EXPECT_EQ(m_parent->Take(), std::vector<Received>{Sent(3028, 0, 1)});
  EXPECT_EQ(d.GetCount(), 3);
  EXPECT_EQ(d.GetLastPage(), 0);
  EXPECT_EQ(d.GetPage(), 0);
  EXPECT_EQ(std::u16string(g_CallHst.GetStartName(0).GetString()), u"출발 1") << "the oldest went";
}

TEST_F(HistoryScreenTest, NoticesOpenInFullWithoutTheirPrefixes) {
  // Stored oldest first; the screen shows the newest on top.
  Notices({u"#CALL_CANCEL#취소된콜", u"#CALL_CANCEL#1234 배차가 취소되었습니다", u"@NC@운행 안내 말씀"});
  CCallSmsHstDlg& d = Open(0);
  struct Case {
    int row;
    const char16_t* text;
    const char16_t* time;
  } cases[] = {
      {0, u"운행 안내 말씀", u"2024/05/01 00:02:00"},
      {1, u"배차가 취소되었습니다", u"2024/05/01 00:01:00"},
      {2, u"취소된콜", u"2024/05/01 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    TapAt(kOpenRow[c.row]);
    ASSERT_TRUE(IsPopupOpen(d.GetDetailBox()));
    CPopupStandIn* box = Box(d.GetDetailBox());
    EXPECT_EQ(box->m_nType, 8);
    EXPECT_EQ(std::u16string(box->m_strText.GetString()), c.text);
    EXPECT_EQ(std::u16string(box->m_strTime.GetString()), c.time);
    // The detail box covers the screen; it closes itself on a touch.
    box->DestroyWindow();
  }
  EXPECT_TRUE(m_parent->Take().empty());
}

TEST_F(HistoryScreenTest, NoticeTextRules) {
  struct Case {
    const char16_t* stored;
    const char16_t* shown;
  } cases[] = {
      {u"@NC@공지", u"공지"},
      {u"공지 @NC@", u"공지 @NC@"},
      {u"#CALL_CANCEL#77 콜이 취소되었습니다 다시", u"콜이 취소되었습니다 다시"},
      {u"#CALL_CANCEL#없음", u"없음"},
      {u"#CALL_CANCEL#", u""},
      {u"안내 #CALL_CANCEL#", u"안내 #CALL_CANCEL#"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(CCallSmsHstDlg::ShownNoticeText(c.stored).GetString()), c.shown)
        << std::string(CString(c.stored).GetLength(), '*');
}

TEST_F(HistoryScreenTest, RowsOfTheCallHistoryDoNotOpen) {
  Calls(3);
  CCallSmsHstDlg& d = Open(1);
  TapAt(kOpenRow[0]);
  EXPECT_EQ(d.GetDetailBox(), nullptr);
  EXPECT_EQ(m_popups.m_nMade, 0);
}

TEST_F(HistoryScreenTest, TheDeferredPaymentKeyNeedsItsFileAtOpening) {
  struct Case {
    const char* name;
    int mode;
    bool fileAtOpening;
    int deferredViewAfterTap;
  } cases[] = {
      {"notices", 0, true, 0},
      {"calls without the file", 1, false, 0},
      {"calls with the file", 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls(7);
    Notices({u"공지"});
    if (c.fileAtOpening)
      WriteCalls(u"DefferredPaymentHst.dat", g_DefferredPaymentHst, {{u"5000", u"가", u"나", u""}});
    else
      g_DefferredPaymentHst.Load(kFolder, u"DefferredPaymentHst.dat");
    CCallSmsHstDlg& d = Open(c.mode);
    TapAt(kDown);
    // A deferred-payment history made while the screen is open changes nothing until reopening.
    if (!c.fileAtOpening) g_DefferredPaymentHst.Add(u"5000", u"가", u"나", u"", u"");
    TapAt(kSwitch);
    EXPECT_EQ(d.IsDeferredView(), c.deferredViewAfterTap);
    if (c.deferredViewAfterTap) {
      EXPECT_EQ(d.GetCount(), 1);
      EXPECT_EQ(d.GetPage(), 0);
      TapAt(kSwitch);
      EXPECT_EQ(d.IsDeferredView(), 0);
      EXPECT_EQ(d.GetCount(), 7);
      EXPECT_EQ(d.GetPage(), 0) << "a switch returns to the first page";
    }
    d.DestroyWindow();
    DeleteFileW(u"\\ResidentFlash\\Velkaris\\DefferredPaymentHst.dat");
  }
}

TEST_F(HistoryScreenTest, CloseAndUmCloseEndTheScreenAndItsBoxes) {
  Notices({u"하나", u"둘"});
  CCallSmsHstDlg& d = Open(0);
  TapAt(kOpenRow[0]);
  CDialog* detail = d.GetDetailBox();
  ASSERT_TRUE(IsPopupOpen(detail));
  const HWND hDetail = detail->m_hWnd;
  EXPECT_EQ(::SendMessageW(d.m_hWnd, UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(d.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(hDetail));
  EXPECT_EQ(d.GetDetailBox(), nullptr);

  CCallSmsHstDlg& again = Open(0);
  TapAt(kClose);
  EXPECT_EQ(again.m_hWnd, nullptr);
}

// Each picture its own colour, so that the pixels tell which one is where.
constexpr uint32_t kListFrame = 0x303080;
constexpr uint32_t kSuccess = 0x20C020;
constexpr uint32_t kFail = 0xC02020;
constexpr uint32_t kReservation = 0xC0C020;
constexpr uint32_t kReservationBand = 0x8020A0;
constexpr uint32_t kTourBand = 0x20A0A0;
constexpr uint32_t kTitleCalls = 0x604020;
constexpr uint32_t kWhiteText = 0xFFFFFF;
constexpr uint32_t kOrangeText = 0xFF8A00;

TEST_F(HistoryScreenTest, CallRowsShowTheirResultPicturesAtTheirPlaces) {
  Paint("callhst_list.jpg", kListFrame);
  Paint("call_succ.jpg", kSuccess);
  Paint("call_fail.jpg", kFail);
  Paint("tour_hst_reservation_icon.jpg", kReservation);
  Paint("tour_hst_reservation_time.jpg", kReservationBand);
  Paint("tour_hst_icon.jpg", kTourBand);
  Paint("callhst_title.jpg", kTitleCalls);
  // Oldest first: on screen the rows run reservation, tour success, failure.
  WriteCalls(u"CallHst.dat", g_CallHst,
             {{u"실패", u"강남역", u"서울역", u""},
              {u"관광성공", u"잠실", u"수원", u""},
              {u"관광예약성공", u"김포공항", u"인천공항", u"09:30"}});
  Open(1);
  struct Probe {
    const char* what;
    int x, y;
    uint32_t colour;
  } probes[] = {
      {"title", 110, 10, kTitleCalls},
      {"row 0 frame", 100, 80, kListFrame},
      {"row 0 reservation icon, not the success one", 175, 88, kReservation},
      {"row 0 reservation band", 470, 80, kReservationBand},
      {"row 1 frame", 100, 80 + 131, kListFrame},
      {"row 1 success", 175, 88 + 131, kSuccess},
      {"row 1 tour band", 470, 80 + 131, kTourBand},
      {"row 2 failure", 175, 88 + 262, kFail},
      {"row 2 has no tour band", 470, 80 + 262, kListFrame},
  };
  for (const Probe& p : probes) EXPECT_TRUE(ColourAt(p.x, p.y, p.colour)) << p.what << std::hex << " " << ScreenAt(p.x, p.y);
  // Texts: the names in white, the time stamps in orange, the reservation time in the band.
  EXPECT_GT(CountNear({180, 127, 750, 162}, kWhiteText), 30) << "start name";
  EXPECT_GT(CountNear({180, 161 + 131, 750, 196 + 131}, kWhiteText), 30) << "arrival name of row 1";
  EXPECT_GT(CountNear({505, 88, 702, 111}, kOrangeText), 30) << "time stamp";
  EXPECT_GT(CountNear({298, 83, 473, 113}, kWhiteText), 10) << "reservation time";
  EXPECT_GT(CountNear({0, 228, 95, 309}, kWhiteText), 10) << "page 1/1";
  EXPECT_GT(CountNear({111, 88 + 262, 162, 122 + 262}, kWhiteText), 10) << "row 2 numbered 1";
}

TEST_F(HistoryScreenTest, TheDeferredViewShowsAmountsAndItsTitle) {
  Paint("deferred_payment_callhst_title.jpg", kTitleCalls);
  Paint("call_fail.jpg", kFail);
  Calls(2);
  WriteCalls(u"DefferredPaymentHst.dat", g_DefferredPaymentHst, {{u"15000", u"가", u"나", u""}});
  CCallSmsHstDlg& d = Open(1);
  TapAt(kSwitch);
  ASSERT_EQ(d.IsDeferredView(), 1);
  EXPECT_TRUE(ColourAt(330, 10, kTitleCalls)) << "the wider title";
  EXPECT_GT(CountNear({169, 83, 338, 117}, kOrangeText), 30) << "the amount in place of the icon";
  EXPECT_FALSE(ColourAt(175, 88, kFail));
  SavePng("history_deferred");
}

TEST_F(HistoryScreenTest, ScreenshotsAsTheDriverSeesThem) {
  WriteCalls(u"CallHst.dat", g_CallHst,
             {{u"실패", u"강남역 2번 출구", u"서울역", u""},
              {u"성공", u"잠실 롯데월드", u"수원 화성", u""},
              {u"관광성공", u"경복궁", u"남산타워", u""},
              {u"관광예약성공", u"김포공항 국내선", u"인천공항 제1터미널", u"09:30"}});
  Notices({u"#CALL_CANCEL#1234 고객님이 배차를 취소하였습니다.", u"@NC@오늘은 도로 공사로 강변북로 일부 구간이 통제됩니다. 우회하여 주십시오.",
           u"배차 센터 공지: 이번 주 토요일 정기 점검이 있습니다."});
  CCallSmsHstDlg& calls = Open(1);
  SavePng("history_calls");
  TapAt(kDown);
  SavePng("history_calls_page2");
  calls.DestroyWindow();
  Open(0);
  EXPECT_GT(CountNear({124, 127, 749, 197}, kWhiteText), 100) << "the notice text, wrapped";
  SavePng("history_notices");
  Touch(Mouse::kDown, kDeleteRow[0].x, kDeleteRow[0].y);
  EXPECT_TRUE(ColourAt(710, 100, kPressed)) << "the pressed delete key";
  SavePng("history_notices_pressed");
  Touch(Mouse::kUp, 300, 300);
}

TEST_F(HistoryScreenTest, AnEmptyHistorySaysSo) {
  Calls(0);
  Open(1);
  EXPECT_GT(CountNear({80, 60, 800, 100}, kWhiteText), 50);
  EXPECT_GT(CountNear({0, 228, 95, 309}, kWhiteText), 10) << "1/1";
  SavePng("history_empty");
}

}  // namespace
}  // namespace velk::test
