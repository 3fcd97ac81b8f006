// The waiting-area list screen under a stand-in main window: rows, pages and their texts on the
// composed screen, the row buttons' messages, and lists from outside with counts and pages out
// of range and names that fill their field.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CCallWaitAreaDlg.h"
#include "DispatchTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kNameOrange = 0xFFA500;
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";
const char kListFile[] = "\\ResidentFlash\\Velkaris\\WaitAreaList.dat";

// Rows of the list: number and name rectangles, the map and route buttons' tops.
constexpr Box kNumber[5] = {{111, 89, 165, 143}, {111, 166, 165, 220}, {111, 241, 165, 295}, {111, 317, 165, 371},
                            {111, 393, 165, 447}};
constexpr Box kName[5] = {{192, 90, 512, 146}, {192, 165, 512, 221}, {192, 240, 512, 296}, {192, 317, 512, 373},
                          {192, 392, 512, 448}};
constexpr int kButtonTop[5] = {88, 164, 239, 315, 391};
constexpr Box kPageText{0, 228, 95, 309};

CPoint PointButton(int row) { return CPoint(598, kButtonTop[row] + 30); }
CPoint RouteButton(int row) { return CPoint(712, kButtonTop[row] + 30); }
const CPoint kPrevious(49, 150), kNext(49, 380), kClose(46, 29);

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The file's image: date, count and entries, each name written over its whole 26 bytes as given.
std::string ListImage(uint32_t count, int entries, const std::string& date = "20240501") {
  std::string s(3616, '\0');
  s.replace(0, date.size(), date);
  Put32(s, 12, count);
  const char* names[] = {"시청앞", "서울역 광장", "강남역 3번 출구", "여의도 환승센터", "잠실 종합운동장"};
  for (int i = 0; i < entries && i < 100; ++i) {
    const size_t at = 16 + static_cast<size_t>(i) * 36;
    std::string name = std::string(names[i % 5]) + " " + std::to_string(i + 1);
    s.replace(at, name.size(), name);
    Put32(s, at + 28, 4500000 + i);  // longitude, 1/36000 degree
    Put32(s, at + 32, 1350000 + i);  // latitude
  }
  return s;
}

class WaitAreaListTest : public DispatchScreenTest {
 protected:
  CCallWaitAreaDlg& OpenWith(const std::string& image, int page) {
    WriteHostFile(kListFile, image);
    CWaitAreaList list;
    EXPECT_EQ(list.LoadFile(kListFile), 1);
    return Open(m_screen, 131, static_cast<const CWaitAreaList*>(&list), page);
  }
  int RowsShown() {
    int n = 0;
    for (int r = 0; r < 5; ++r) n += InkIn(kName[r], kNameOrange) > 30;
    return n;
  }
  std::unique_ptr<CCallWaitAreaDlg> m_screen;
};

TEST_F(WaitAreaListTest, PagesShowTheirRowsNumbersAndNames) {
  CCallWaitAreaDlg& s = OpenWith(ListImage(7, 7), 0);
  ASSERT_EQ(WindowRect(s), CRect(0, 0, 800, 480));
  EXPECT_TRUE(ColourAt(300, 470, kBackdrop));
  EXPECT_GT(InkIn(kPageText, kWhite), 40);
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_GT(InkIn(kNumber[r], kWhite), 20);
    EXPECT_GT(InkIn(kName[r], kNameOrange), 30);
    EXPECT_TRUE(ColourAt(550, kButtonTop[r] + 6, kBackdrop)) << "map buttons have only a pressed look";
  }
  EXPECT_EQ(InkIn({513, 60, 543, 480}, kNameOrange), 0) << "names end at 512";
  SavePng("waitarea_page1");
  Touch(Mouse::kDown, PointButton(0).x, PointButton(0).y);
  EXPECT_TRUE(ColourAt(550, 94, kPressed));
  SavePng("waitarea_pointview_pressed");
  Touch(Mouse::kMove, 300, 470);
  Touch(Mouse::kUp, 300, 470);
  EXPECT_TRUE(m_parent->Take().empty()) << "released off the button";
  Tap(kNext.x, kNext.y);
  EXPECT_EQ(s.GetPage(), 1);
  EXPECT_EQ(RowsShown(), 2);
  EXPECT_EQ(InkIn(kNumber[2], kWhite), 0);
  SavePng("waitarea_page2");
  Tap(kNext.x, kNext.y);
  EXPECT_EQ(s.GetPage(), 1) << "next on the last page";
  Tap(kPrevious.x, kPrevious.y);
  Tap(kPrevious.x, kPrevious.y);
  EXPECT_EQ(s.GetPage(), 0) << "previous on the first page";
  EXPECT_EQ(RowsShown(), 5);
}

TEST_F(WaitAreaListTest, RowButtonsSendThePageAndPostTheEntrysPlace) {
  struct Case {
    const char* name;
    CPoint at;
    std::vector<Received> expected;
  } cases[] = {
      {"map, row 1 of page 2 (entry 6)", PointButton(0),
       {Sent(3037, 1, 0), Posted(3034, 4500005, 1350005)}},
      {"route, row 2 of page 2 (entry 7)", RouteButton(1), {Posted(3033, 4500006, 1350006)}},
      {"map, empty row 3", PointButton(2), {}},
      {"route, empty row 5", RouteButton(4), {}},
  };
  OpenWith(ListImage(7, 7), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t soundsBefore = m_parent->Sounds().size();
    Tap(c.at.x, c.at.y);
    const auto got = m_parent->Take();
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(m_parent->Sounds().size(), soundsBefore + 1) << "a release on a button clicks";
    for (const Received& r : got) EXPECT_EQ(r.soundsBefore, soundsBefore + 1);
  }
  EXPECT_EQ(m_parent->Sounds().back().path, kClick);
  Tap(kClose.x, kClose.y);
  EXPECT_EQ(m_screen->m_hWnd, nullptr);
}

TEST_F(WaitAreaListTest, PagesAreClampedToTheList) {
  struct Case {
    const char* name;
    uint32_t count;
    int page;
    int shownPage, lastPage, rows;
  } cases[] = {
      {"empty list", 0, 0, 0, 0, 0},
      {"five entries: one page", 5, 0, 0, 0, 5},
      {"six entries: two pages", 6, 1, 1, 1, 1},
      {"ten entries, page beyond the last", 10, 7, 1, 1, 5},
      {"page -1", 10, -1, 0, 1, 5},
      {"count 150 in the file", 150, 30, 19, 19, 5},
      {"negative count in the file", 0xFFFFFFFDu, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallWaitAreaDlg& s = OpenWith(ListImage(c.count, 100), c.page);
    EXPECT_EQ(s.GetPage(), c.shownPage);
    EXPECT_EQ(s.GetLastPage(), c.lastPage);
    EXPECT_EQ(RowsShown(), c.rows);
    if (c.count == 0) {
      EXPECT_GT(InkIn(kPageText, kWhite), 40) << "1/1";
      Tap(PointButton(0).x, PointButton(0).y);
      EXPECT_TRUE(m_parent->Take().empty());
      SavePng("waitarea_empty");
    }
    if (c.count == 150) {
      // The last row of the last page is the list's hundredth entry, the last one it holds.
      Tap(RouteButton(4).x, RouteButton(4).y);
      EXPECT_EQ(m_parent->Take(), std::vector<Received>{Posted(3033, 4500099, 1350099)});
      Tap(kNext.x, kNext.y);
      EXPECT_EQ(s.GetPage(), 19);
      SavePng("waitarea_last_of_100");
    }
    s.DestroyWindow();
    m_parent->Take(true);
  }
}

TEST_F(WaitAreaListTest, NamesAreReadFromTheirFieldAndCutAtAWholeCharacter) {
  struct Case {
    const char* name;
    std::string field;  // the 26 bytes of the file
    const char16_t* shown;
  } cases[] = {
      {"ends at its NUL", std::string("시청앞\0XYZ", 10), u"시청앞"},
      {"fills the field: the last byte is the NUL", std::string(26, 'A'), u"AAAAAAAAAAAAAAAAAAAAAAAAA"},
      {"half a character before the NUL",
       std::string("가나다라마바사아자차카타") + std::string("\xC5\xC3", 2), u"가나다라마바사아자차카타"},
      {"a lead byte right before a NUL", std::string("역\xB0\0", 4), u"역"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string entry(36, '\0');
    entry.replace(0, std::min<size_t>(c.field.size(), 26), c.field.substr(0, 26));
    CWaitAreaItem item;
    item.FromImage(reinterpret_cast<const BYTE*>(entry.data()));
    EXPECT_EQ(CCallWaitAreaDlg::NameOf(item), CString(c.shown));
  }
  // A name as long as its field is drawn cut inside its rectangle.
  std::string image = ListImage(1, 1);
  image.replace(16, 26, std::string("가나다라마바사아자차카타") + std::string("\xC5\xC3", 2));
  OpenWith(image, 0);
  EXPECT_GT(InkIn(kName[0], kNameOrange), 100);
  EXPECT_EQ(InkIn({513, 80, 800, 160}, kNameOrange), 0);
  SavePng("waitarea_long_name");
}

}  // namespace
}  // namespace velk::test
