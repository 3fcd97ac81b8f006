// Text fitting and wrapping by character. Widths are whole multiples of the test font's advance
// of 'H' (checked in SetUp), so the expected counts and rows are exact.
#include <string>

#include "ScreenPixels.h"
#include "TextDraw.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

class TextDrawTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"");
    m_canvas = new KitCanvas(600, 400);
    SelectObject(dc(), m_font);
    SetTextColor(dc(), RGB(0, 0, 0));
    SetBkMode(dc(), TRANSPARENT);
    m_adv = Extent(u"H");
    ASSERT_GT(m_adv, 0);
    ASSERT_EQ(Extent(u"HHHHHHHHHH"), 10 * m_adv);
  }
  void TearDown() override {
    delete m_canvas;
    DeleteObject(m_font);
    DeviceTest::TearDown();
  }
  HDC dc() const { return m_canvas->dc(); }
  int Extent(const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc(), s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  // A box width in advances of 'H'; -1: one pixel narrower than one character.
  int Width(int chars) const { return chars < 0 ? m_adv - 1 : chars * m_adv; }
  // Characters of ink in the row [top, top + 30), from the ink's width.
  int InkChars(int top) {
    auto span = m_canvas->InkSpan(top, top + 30);
    if (span.first < 0) return 0;
    return (span.second - span.first + m_adv / 2) / m_adv;
  }

  HFONT m_font = NULL;
  KitCanvas* m_canvas = nullptr;
  int m_adv = 0;
};

std::u16string Hs(int n) { return std::u16string(n, u'H'); }

TEST_F(TextDrawTest, CountFittingChars) {
  struct Case {
    const char* name;
    std::u16string text;
    int widthInChars;  // box width in advances of 'H'
    int extra;         // pixels added to that width
    int expected;
  } cases[] = {
      {"exactly as wide fits", Hs(5), 5, 0, 5},
      {"one pixel wider does not", Hs(5), 4, 0, 4},
      {"one pixel spare", Hs(5), 5, -1, 4},
      {"long text cut", Hs(40), 7, 3, 7},
      {"first too wide", Hs(3), 0, 1, 0},
      {"empty", u"", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int height = -1;
    EXPECT_EQ(CountFittingChars(dc(), c.text.c_str(), c.widthInChars * m_adv + c.extra, &height), c.expected);
    EXPECT_GT(height, 0);
    EXPECT_EQ(CountFittingChars(dc(), c.text.c_str(), c.widthInChars * m_adv + c.extra, nullptr), c.expected);
  }
}

TEST_F(TextDrawTest, TextFitsBox) {
  struct Case {
    const char* name;
    std::u16string text;
    int widthInChars;
    int height;
    int lineHeight;
    int expected;
  } cases[] = {
      {"three full lines in 191/54", Hs(15), 5, 191, 54, 1},
      {"a fourth line does not fit", Hs(16), 5, 191, 54, 0},
      {"exactly four rows", Hs(16), 5, 216, 54, 1},
      {"line feeds end lines", u"H\nH\nH", 5, 191, 54, 1},
      {"fourth line from a feed", u"H\nH\nH\n", 5, 191, 54, 0},
      {"feed plus wrap", u"HHHHHH\nH", 5, 191, 54, 1},
      {"feed plus wrap too many", u"HHHHHH\nHHHHHH", 5, 191, 54, 0},
      {"empty fits one row", u"", 5, 54, 54, 1},
      {"empty in a box lower than a row", u"", 5, 53, 54, 0},
      {"narrow box one per line", Hs(3), -1, 191, 54, 1},
      {"narrow box four chars", Hs(4), -1, 191, 54, 0},
      {"1023 units fit", Hs(1023), 1023, 54, 54, 1},
      {"1024 units never fit", Hs(1024), 2000, 54, 54, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextFitsBox(dc(), c.text.c_str(), 0, 0, Width(c.widthInChars), c.height, c.lineHeight, 0), c.expected);
    EXPECT_EQ(TextFitsBox(dc(), c.text.c_str(), 77, 9, Width(c.widthInChars), c.height, c.lineHeight, DT_RIGHT),
              c.expected);
  }
}

TEST_F(TextDrawTest, DrawWrappedTextRows) {
  constexpr int kNoFirst = -99;
  struct Case {
    const char* name;
    std::u16string text;
    int widthInChars;
    int height;       // the box; rows are 30 high
    int firstLine;    // kNoFirst: NULL
    int rows[6];      // characters inked per row, from y = 0
    int firstAfter;
  } cases[] = {
      {"letter, empty row, letter", u"H\n\nH", 10, 180, kNoFirst, {1, 0, 1, 0, 0, 0}, 0},
      {"no feed wraps as it goes", Hs(12), 5, 180, kNoFirst, {5, 5, 2, 0, 0, 0}, 0},
      {"no feed cut at the last whole row", Hs(30), 5, 100, kNoFirst, {5, 5, 5, 0, 0, 0}, 0},
      {"no feed ignores firstLine", Hs(30), 5, 100, 2, {5, 5, 5, 0, 0, 0}, 2},
      {"feed, scrolled past the end", u"H\nHH\nHHH\nHHHH\nHHHHH", 10, 90, 100, {3, 4, 5, 0, 0, 0}, 2},
      {"feed, scrolled by one", u"H\nHH\nHHH\nHHHH\nHHHHH", 10, 90, 1, {2, 3, 4, 0, 0, 0}, 1},
      {"feed, no firstLine", u"H\nHH\nHHH\nHHHH\nHHHHH", 10, 90, kNoFirst, {1, 2, 3, 0, 0, 0}, 0},
      {"feed, all lines show: firstLine kept", u"H\nHH", 10, 90, 7, {1, 2, 0, 0, 0, 0}, 7},
      {"feed, negative firstLine is huge unsigned", u"H\nHH\nHHH\nHHHH", 10, 60, -1, {3, 4, 0, 0, 0, 0}, 2},
      {"feed, long paragraph wraps inside", u"HHHHHHH\nH", 5, 180, kNoFirst, {5, 2, 1, 0, 0, 0}, 0},
      {"narrow box one char per row", Hs(3), -1, 180, kNoFirst, {1, 1, 1, 0, 0, 0}, 0},
      {"narrow box with feed", u"HH\nH", -1, 180, kNoFirst, {1, 1, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT all{0, 0, 600, 400};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc(), &all, white);
    DeleteObject(white);
    int first = c.firstLine;
    DrawWrappedText(dc(), c.text.c_str(), 0, 0, Width(c.widthInChars), c.height, 30, 0,
                    c.firstLine == kNoFirst ? nullptr : &first);
    for (int row = 0; row < 6; ++row) {
      EXPECT_EQ(InkChars(row * 30), c.rows[row]) << "row " << row;
    }
    if (c.firstLine != kNoFirst) {
      EXPECT_EQ(first, c.firstAfter);
    }
  }
}

TEST_F(TextDrawTest, DrawWrappedTextOffsetBox) {
  DrawWrappedText(dc(), Hs(7).c_str(), 100, 50, 4 * m_adv, 60, 30, 0, nullptr);
  EXPECT_EQ(m_canvas->InkSpan(0, 50).first, -1);
  auto row1 = m_canvas->InkSpan(50, 80);
  auto row2 = m_canvas->InkSpan(80, 110);
  EXPECT_GE(row1.first, 100);
  EXPECT_LE(row1.second, 100 + 4 * m_adv);
  EXPECT_EQ(InkChars(50), 4);
  EXPECT_EQ(InkChars(80), 3);
  EXPECT_GE(row2.first, 100);
  EXPECT_EQ(m_canvas->InkSpan(110, 400).first, -1);
}

TEST_F(TextDrawTest, OverlongTextIsDrawnCutAt1023Units) {
  // 1,022 feeds then "HH": cut to 1,023 units the last line is one 'H'.
  std::u16string text(1022, u'\n');
  text += u"HH";
  int first = 100000;
  DrawWrappedText(dc(), text.c_str(), 0, 0, 10 * m_adv, 30, 30, 0, &first);
  EXPECT_EQ(first, 1022);
  EXPECT_EQ(InkChars(0), 1);
}

TEST_F(TextDrawTest, SelectFittingFontTakesTheLargestThatFits) {
  HFONT big = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"");
  HFONT mid = CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"");
  const FONT_RUNG ladder[] = {{big, 44}, {mid, 34}, {m_font, 24}};
  struct Case {
    const char* name;
    const char16_t* text;
    int height;
    int expected;
  } cases[] = {
      {"one line: largest", u"H", 44, 0},
      {"two lines: middle", u"H\nH", 70, 1},
      {"three lines: smallest", u"H\nH\nH", 72, 2},
      {"none fits: smallest", u"H\nH\nH\nH", 72, 2},
  };
  const HFONT expectedFont[] = {big, mid, m_font};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int index = SelectFittingFont(dc(), c.text, 0, 0, 500, c.height, 0, ladder, 3);
    EXPECT_EQ(index, c.expected);
    // The chosen rung is the one left selected.
    HGDIOBJ selected = SelectObject(dc(), m_font);
    EXPECT_EQ(selected, expectedFont[c.expected]);
  }
  EXPECT_EQ(SelectFittingFont(dc(), u"H", 0, 0, 500, 100, 0, ladder, 0), -1);
  SelectObject(dc(), m_font);
  DeleteObject(big);
  DeleteObject(mid);
}

}  // namespace
}  // namespace velk::test
