// The help viewer over the default device's help folder and over folders that test its rules:
// the topic list and its filters, the call program's page list (HelpList_Call.txt or the fixed
// names by the call configuration flags), the AS page, folder topics, paging, and the screen.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CHelpDlg.h"
#include "CLogWriter.h"
#include "HelpSet.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kCommand = 3036;
constexpr UINT kClose = 3025;
const std::string kHelp = "\\ResidentFlash\\Velkaris\\image\\help";

// Key centres: 0 up, 1 down, 2 close, 3-5 the topic rows.
POINT Key(int k) {
  // The rows are 131 pixels apart, at y 75, 206 and 337. Key 3, the first row, has its centre at
  // (435, 138).
  static const RECT kKeys[6] = {{13, 75, 85, 230},    {13, 309, 85, 464},   {9, 7, 84, 51},
                                {96, 75, 774, 201}, {96, 206, 774, 332}, {96, 337, 774, 463}};
  return {(kKeys[k].left + kKeys[k].right) / 2, (kKeys[k].top + kKeys[k].bottom) / 2};
}
const RECT kPageBox{95, 10, 775, 470};
const RECT kNumberBox{0, 228, 95, 309};
const RECT kFull{0, 0, 800, 480};

// The order counts when these lists are compared, so the tests check the sorting along with the
// names.
std::vector<std::u16string> Strings(std::initializer_list<const char16_t*> list) {
  return std::vector<std::u16string>(list.begin(), list.end());
}

class HelpTest : public ServiceScreenTest {
 protected:
  // The flags go to the constructor and affect only the fixed page names of the call topic.
  CHelpDlg& OpenHelp(int flags = 0) { return Open(std::make_unique<CHelpDlg>(flags, m_parentWnd.get())); }
  CHelpDlg& Help() { return static_cast<CHelpDlg&>(*m_screen); }
  void PressKey(int k) {
    POINT p = Key(k);
    Tap(p.x, p.y);
  }
  // These are the topics as the viewer holds them, not the titles it draws: "CALL" is shown as
  // "콜프로그램".
  std::vector<std::u16string> Topics() {
    std::vector<std::u16string> v;
    for (int i = 0; i < Help().GetTopicCount(); ++i) v.push_back(Help().GetTopic(i).GetString());
    return v;
  }
  // Bare file names without their folder, in paging order.
  std::vector<std::u16string> Pages() {
    std::vector<std::u16string> v;
    for (int i = 0; i < Help().GetPageCount(); ++i) v.push_back(Help().GetPageName(i).GetString());
    return v;
  }
  // A host file of the help folder; names are UTF-8 on the host.
  void HelpFile(const std::string& relative, const std::string& bytes = "page") {
    // The default content is no picture. That is enough for tests of the name rules, but the page
    // box stays empty.
    WriteHostFile(kHelp + "\\" + relative, bytes);
  }
  void HelpDir(const std::string& relative) { MakeHostDir(kHelp + "\\" + relative); }
  // The text is the page number and the page count, centred between the two arrows. The background
  // colour comes from a corner of the same box.
  int NumberMismatch(const Shot& shot, const std::u16string& text) {
    return InkMismatch(shot, text, kNumberBox, 28, RGB(255, 255, 255), DT_CENTER | DT_VCENTER, kNumberBox,
                       shot.At(2, 300));
  }
  int RowMismatch(const Shot& shot, int row, const std::u16string& title) {
    // Row 1, for example, covers y 206 to 332. The background is sampled near its lower left
    // corner, away from the centred title.
    RECT rc{96, 75 + 131 * row, 774, 201 + 131 * row};
    return InkMismatch(shot, title, rc, 70, RGB(0, 0, 0), DT_CENTER | DT_VCENTER, rc, shot.At(100, rc.bottom - 4));
  }
  void DefaultHelp() {
    MakeHostDir(kHelp);
    // The count written must be above zero, or the tests on the default folder would run on an
    // empty one.
    ASSERT_GT(velk::imageset::WriteHelpSet(HostPath(kHelp)), 0);
  }
};

TEST_F(HelpTest, DefaultDeviceListsItsTopics) {
  DefaultHelp();
  OpenHelp();
  // Three rows fit on a list page, so five topics need two pages and leave two rows on the last.
  EXPECT_EQ(Topics(), Strings({u"CALL", u"AS", u"내비게이션", u"미터기", u"운행기록계"}));
  EXPECT_EQ(Help().IsListMode(), 1);
  Shot shot = Screen();
  Keep("help_list");
  EXPECT_LT(NumberMismatch(shot, u"1/2"), 60);
  EXPECT_LT(InkMismatch(shot, u"도움말", RECT{101, 0, 291, 55}, 28, RGB(255, 255, 255), DT_VCENTER,
                        RECT{101, 0, 235, 55}, shot.At(98, 52)),
            60);
  EXPECT_LT(RowMismatch(shot, 0, u"콜프로그램"), 60);
  EXPECT_LT(RowMismatch(shot, 1, u"AS지정점"), 60);
  EXPECT_LT(RowMismatch(shot, 2, u"내비게이션"), 60);
  // The row frame under each title, away from the text.
  EXPECT_LT(ImageMismatch(shot, u"help_dirlist.jpg", RECT{96, 337, 774, 463}, RECT{96, 337, 200, 463}), 5);

  PressKey(1);
  shot = Screen();
  Keep("help_list_page2");
  EXPECT_EQ(Help().GetListPage(), 1);
  EXPECT_LT(NumberMismatch(shot, u"2/2"), 60);
  EXPECT_LT(RowMismatch(shot, 0, u"미터기"), 60);
  EXPECT_LT(RowMismatch(shot, 1, u"운행기록계"), 60);
  // The third row must be bare background, with neither a title nor a row frame.
  EXPECT_LT(ImageMismatch(shot, u"help_main.jpg", kFull, RECT{96, 337, 774, 463}), 5) << "no third row";
  PressKey(1);
  EXPECT_EQ(Help().GetListPage(), 1) << "held at the last page";
  // From page 1 the first press goes back to page 0 and the second has nowhere to go.
  PressKey(0);
  PressKey(0);
  EXPECT_EQ(Help().GetListPage(), 0);
}

TEST_F(HelpTest, DefaultCallTopicPagesThroughItsList) {
  DefaultHelp();
  OpenHelp();
  Take();
  // A row key opens the topic of that row on the list page shown.
  PressKey(3);
  EXPECT_EQ(Help().IsListMode(), 0);
  EXPECT_EQ(Pages(), Strings({u"도움말-서울-콜01.jpg", u"도움말-공용-콜02.jpg", u"도움말-공용-콜04.jpg"}));
  Shot shot = Screen();
  Keep("help_call_page1");
  EXPECT_LT(ImageMismatchAt(shot, u"\\ResidentFlash\\Velkaris\\image\\help\\CALL\\도움말-서울-콜01.jpg", kPageBox), 5);
  EXPECT_LT(NumberMismatch(shot, u"1/3"), 60);
  EXPECT_LT(ImageMismatch(shot, u"help_main.jpg", kFull, RECT{0, 60, 95, 220}), 5);

  // With three pages the index goes 0, 1, 2 and then stays at 2.
  PressKey(1);
  PressKey(1);
  PressKey(1);  // already at the last page
  shot = Screen();
  Keep("help_call_page3");
  EXPECT_EQ(Help().GetPageIndex(), 2);
  EXPECT_LT(ImageMismatchAt(shot, u"\\ResidentFlash\\Velkaris\\image\\help\\CALL\\도움말-공용-콜04.jpg", kPageBox), 5);
  EXPECT_LT(NumberMismatch(shot, u"3/3"), 60);
  PressKey(0);
  EXPECT_EQ(Help().GetPageIndex(), 1);
  // The topic rows do nothing in page mode; close ends the viewer from here.
  PressKey(4);
  EXPECT_EQ(Help().IsListMode(), 0);
  PressKey(2);
  EXPECT_FALSE(IsOpen());
  // One sound for each of the seven taps: the topic row, three times down, up, the row that does
  // nothing, and close.
  std::vector<ParentEvent> want(7, Sound(55));
  want.push_back(Posted(kCommand, 37, 0));
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, want) << Describe(got);
}

TEST_F(HelpTest, DefaultAsAndFolderTopics) {
  DefaultHelp();
  // listPage and row together pick the topic: page 1, row 0 is number 1 * 3 + 0 = 3 in the list,
  // the meter.
  const struct {
    const char* name;
    int listPage, row;
    std::vector<std::u16string> pages;
    const char16_t* firstPage;
  } cases[] = {
      {"AS", 0, 1, Strings({u"AS-SEOUL.jpg"}), u"\\ResidentFlash\\Velkaris\\image\\help\\AS\\AS-SEOUL.jpg"},
      {"NavigationTwoPages", 0, 2, Strings({u"내비게이션-서울-01.jpg", u"내비게이션-서울-02.jpg"}),
       u"\\ResidentFlash\\Velkaris\\image\\help\\내비게이션\\내비게이션-서울-01.jpg"},
      {"MeterSeoulOnly", 1, 0, Strings({u"미터기-서울-01.jpg"}),
       u"\\ResidentFlash\\Velkaris\\image\\help\\미터기\\미터기-서울-01.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenHelp();
    for (int i = 0; i < c.listPage; ++i) PressKey(1);
    PressKey(3 + c.row);
    EXPECT_EQ(Pages(), c.pages);
    Shot shot = Screen();
    EXPECT_LT(ImageMismatchAt(shot, c.firstPage, kPageBox), 5);
    if (std::string(c.name) == "MeterSeoulOnly") Keep("help_meter_page");
    // The viewer was left in page mode, so each case closes it and begins with a new one at the
    // topic list.
    SendToScreen(kClose, 0, 0);
  }
}

TEST_F(HelpTest, TopicFiltersWithoutTheCallFolder) {
  // The names that must not appear as ordinary topics are mixed with some that must. Those left
  // over are sorted by character code, so "Zeta" comes before "alpha" and the Korean names come
  // last. The u8 prefix is needed because plain narrow literals are CP949 here, while host names
  // are UTF-8.
  for (const char* dir : {u8"콜프로그램", u8"AS지정점", "AS", "BASIC", "CARD", u8"카드프로그램", "xCALLx", "Zeta",
                          "alpha", u8"가나", u8"내비"})
    HelpDir(dir);
  HelpFile(u8"파일.jpg");  // a file, not a topic
  HelpFile(u8"AS지정점\\AS지정점-서울.jpg");
  OpenHelp();
  EXPECT_EQ(Topics(), Strings({u"콜프로그램", u"AS지정점", u"Zeta", u"alpha", u"가나", u"내비"}));
  Shot shot = Screen();
  Keep("help_list_filters");
  EXPECT_LT(RowMismatch(shot, 0, u"콜프로그램"), 60);
  EXPECT_LT(RowMismatch(shot, 1, u"AS지정점"), 60);
  EXPECT_LT(RowMismatch(shot, 2, u"Zeta"), 60);
  EXPECT_LT(NumberMismatch(shot, u"1/2"), 60) << "six topics are two pages";
  PressKey(4);
  EXPECT_EQ(Pages(), Strings({u"AS지정점-서울.jpg"}));
}

TEST_F(HelpTest, CallFolderNamesTheAsFolderToo) {
  HelpDir("CALL");
  HelpDir(u8"AS지정점");  // only looked for without CALL
  HelpDir(u8"안내");
  OpenHelp();
  // "AS지정점" is missing altogether: with a CALL folder it is neither the AS topic nor an ordinary
  // one.
  EXPECT_EQ(Topics(), Strings({u"CALL", u"안내"}));
  HelpDir("AS");
  // Reopened so that the topic list is built again with the new folder.
  SendToScreen(kClose, 0, 0);
  OpenHelp();
  EXPECT_EQ(Topics(), Strings({u"CALL", u"AS", u"안내"}));
  PressKey(4);
  EXPECT_EQ(Help().GetPageCount(), 0) << "AS-SEOUL.jpg is missing";
  Shot shot = Screen();
  Keep("help_no_page");
  // A topic without pages still opens, with 0/0 as its number and the bare background in the page
  // box.
  EXPECT_LT(NumberMismatch(shot, u"0/0"), 60);
  EXPECT_LT(ImageMismatch(shot, u"help_main.jpg", kFull, kPageBox), 5);
}

TEST_F(HelpTest, SevenTopicsMakeThreeListPages) {
  for (const char* dir : {"A1", "B2", "C3", "D4", "E5", "F6"}) HelpDir(dir);
  OpenHelp();
  // Six folders give seven topics: the call topic heads the list even though it has no folder
  // here.
  EXPECT_EQ(Help().GetTopicCount(), 7);
  for (const char16_t* text : {u"1/3", u"2/3", u"3/3"}) {
    Shot shot = Screen();
    EXPECT_LT(NumberMismatch(shot, text), 60);
    // The press after the third number changes nothing, so the checks below still see the last
    // page.
    PressKey(1);
  }
  Shot shot = Screen();
  EXPECT_LT(RowMismatch(shot, 0, u"F6"), 60);
  EXPECT_LT(ImageMismatch(shot, u"help_main.jpg", kFull, RECT{96, 206, 774, 463}), 5) << "one row on the last page";
  // The opposite check: the first row must differ clearly from the bare background, so something
  // is drawn there.
  EXPECT_GT(ImageMismatch(shot, u"help_main.jpg", kFull, RECT{96, 75, 774, 201}), 500);
  // A row without a topic opens nothing.
  PressKey(4);
  EXPECT_EQ(Help().IsListMode(), 1);
}

// The boundary case: exactly three topics must not make a second, empty page.
TEST_F(HelpTest, ThreeTopicsAreOnePage) {
  HelpDir("CALL");
  HelpDir("AS");
  HelpDir("Z");
  OpenHelp();
  EXPECT_LT(NumberMismatch(Screen(), u"1/1"), 60);
  PressKey(1);
  EXPECT_EQ(Help().GetListPage(), 0);
}

// The fixed names are tried by number, not in the order of the folder. The flags choose which 콜08
// file is shown, and 콜09 appears only when the lowest bit is set: flags 3 give 08-3 and 09, flags
// 2 give 08-2 alone. The Busan file and number 100 exist but are never listed.
TEST_F(HelpTest, FixedCallPagesFollowTheFlags) {
  std::vector<std::string> files = {u8"도움말-서울-콜01.jpg", u8"도움말-부산-콜01.jpg", u8"도움말-공용-콜02.jpg",
                                    u8"도움말-서울-콜03.jpg", u8"도움말-공용-콜04.jpg", u8"도움말-공용-콜07.jpg",
                                    u8"도움말-공용-콜09.jpg", u8"도움말-공용-콜14.jpg", u8"도움말-공용-콜15.jpg",
                                    u8"도움말-공용-콜99.jpg", u8"도움말-공용-콜100.jpg"};
  for (int f = 0; f <= 3; ++f) files.push_back(u8"도움말-공용-콜08-" + std::to_string(f) + ".jpg");
  for (const std::string& f : files) HelpFile(u8"콜프로그램\\" + f);
  const auto head = Strings({u"도움말-서울-콜01.jpg", u"도움말-공용-콜02.jpg", u"도움말-서울-콜03.jpg",
                             u"도움말-공용-콜04.jpg", u"도움말-공용-콜07.jpg"});
  const auto tail = Strings({u"도움말-공용-콜14.jpg", u"도움말-공용-콜15.jpg", u"도움말-공용-콜99.jpg"});
  const struct {
    int flags;
    std::vector<std::u16string> middle;
  } cases[] = {
      {0, Strings({u"도움말-공용-콜08-0.jpg"})},
      {1, Strings({u"도움말-공용-콜08-1.jpg", u"도움말-공용-콜09.jpg"})},
      {2, Strings({u"도움말-공용-콜08-2.jpg"})},
      {3, Strings({u"도움말-공용-콜08-3.jpg", u"도움말-공용-콜09.jpg"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    OpenHelp(c.flags);
    // The first row is the call topic, which uses the folder "콜프로그램" when there is no CALL folder.
    PressKey(3);
    std::vector<std::u16string> want = head;
    want.insert(want.end(), c.middle.begin(), c.middle.end());
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(Pages(), want);
    SendToScreen(kClose, 0, 0);
  }
}

TEST_F(HelpTest, CallListDecidesWhenPresent) {
  HelpDir("CALL");
  HelpFile(u8"CALL\\도움말-서울-콜01.jpg");  // a fixed name, not used once a list exists
  HelpFile(u8"CALL\\첫째.jpg");
  HelpFile(u8"CALL\\둘째.jpg");
  HelpDir(u8"CALL\\폴더.jpg");
  // CP949 names (narrow literals here are CP949), CR LF or LF ends, a missing page, a folder, a
  // path out of the folder, an empty line.
  const std::string crlf = "둘째.jpg\r\n없음.jpg\r\n첫째.jpg\r\n폴더.jpg\r\n..\\AS\\x.jpg\r\n\r\n";
  std::string lf = crlf;
  // The same list with bare LF line ends; both forms must give the same pages.
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  for (const std::string& list : {crlf, lf}) {
    HelpFile("CALL\\HelpList_Call.txt", list);
    OpenHelp();
    PressKey(3);
    // The pages keep the order of the list and are not sorted. The missing file, the folder and
    // the path outside the topic are dropped without ending the reading.
    EXPECT_EQ(Pages(), Strings({u"둘째.jpg", u"첫째.jpg"})) << Hex(list);
    SendToScreen(kClose, 0, 0);
  }
  // A line far longer than a line may be is cut into pieces that name nothing; the next line counts.
  HelpFile("CALL\\HelpList_Call.txt", std::string(3000, 'x') + "\r\n첫째.jpg\r\n");
  OpenHelp();
  PressKey(3);
  EXPECT_EQ(Pages(), Strings({u"첫째.jpg"}));
  SendToScreen(kClose, 0, 0);
  // The list exists but names no file that does, so the topic has no pages.
  HelpFile("CALL\\HelpList_Call.txt", "없음.jpg\r\n");
  OpenHelp();
  PressKey(3);
  EXPECT_EQ(Help().GetPageCount(), 0) << "the fixed names are not used then";
}

TEST_F(HelpTest, CallListLinesAreLogged) {
  // Logging is set up before the viewer opens, since the lines looked for are written while the
  // call list is read.
  LogLineByLine();
  CLogWriter::Instance()->LoadSwitches();
  HelpFile(u8"CALL\\첫째.jpg");
  HelpFile("CALL\\HelpList_Call.txt", "첫째.jpg\r\n없음.jpg\r\n");
  OpenHelp();
  PressKey(3);
  std::string log;
  // All the files of the log folder are joined, so the test doesn't depend on a log file's name.
  for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"))) {
    std::ifstream f(e.path(), std::ios::binary);
    log += std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Each line of the list leaves one entry, with TRUE for a file that was found and FALSE for a
  // missing one.
  EXPECT_NE(log.find("<I> CHelpDlg::CheckHelpFile_Call[405] TRUE첫째.jpg\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("<I> CHelpDlg::CheckHelpFile_Call[408] FALSE없음.jpg\r\n"), std::string::npos) << log;
}

TEST_F(HelpTest, FolderTopicShowsSeoulPagesSorted) {
  HelpDir(u8"안내");
  // Only names for Seoul that end in .jpg are pages, in upper or lower case. The Busan page, the
  // .png and readme.jpg must be left out, and the files are created out of order to test the
  // sorting.
  for (const char* f : {u8"안내-서울-03.jpg", u8"안내-서울-01.jpg", u8"안내-부산-02.jpg", u8"안내-서울-02.JPG",
                        u8"안내-서울-04.png", "readme.jpg"})
    HelpFile(std::string(u8"안내\\") + f);
  HelpDir(u8"안내\\서울.jpg");  // a folder, never a page
  OpenHelp();
  // The second row, because the call topic takes the first even without a folder.
  PressKey(4);
  EXPECT_EQ(Pages(), Strings({u"안내-서울-01.jpg", u"안내-서울-02.JPG", u"안내-서울-03.jpg"}));
  EXPECT_EQ(std::u16string(Help().GetTopicFolder().GetString()), u"\\ResidentFlash\\Velkaris\\image\\help\\안내");
  // The pages are not pictures: the number still shows, the box stays empty.
  Shot shot = Screen();
  EXPECT_LT(NumberMismatch(shot, u"1/3"), 60);
  EXPECT_LT(ImageMismatch(shot, u"help_main.jpg", kFull, kPageBox), 5);
}

TEST_F(HelpTest, PressedArrowShowsItsPicture) {
  DefaultHelp();
  OpenHelp();
  Touch(Mouse::kDown, Key(1).x, Key(1).y);
  Shot shot = Screen();
  EXPECT_LT(ImageMismatch(shot, u"arrow_down_sel.jpg", RECT{13, 309, 85, 464}), 5);
  // The finger leaves the arrow before it is lifted, so the press is dropped and the normal
  // picture returns.
  Touch(Mouse::kMove, 400, 240);
  Touch(Mouse::kUp, 400, 240);
  EXPECT_EQ(Help().GetListPage(), 0) << "slid off: no page change";
  EXPECT_LT(ImageMismatch(Screen(), u"help_main.jpg", kFull, RECT{13, 309, 85, 464}), 5);
}

}  // namespace
}  // namespace velk::test
