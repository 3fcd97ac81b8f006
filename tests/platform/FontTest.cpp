// Fonts: registering a device font file, choosing a face by any of its names (the Korean one
// included), the default face for an unknown name, Win32 heights, bold, the glyph cache.
#include <fstream>
#include <sstream>
#include <vector>

#include "GdiTestSupport.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);
const char16_t kFontPath[] = u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FontTest : public DeviceTest {
 protected:
  void InstallNanum() {
    const std::string bytes = ReadFile("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf");
    ASSERT_FALSE(bytes.empty()) << "fonts-nanum is not installed";
    WriteHostFile("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf", bytes);
  }

  // The pixels of a text drawn with a face name, as a string to compare.
  std::vector<COLORREF> Draw(const char16_t* face, const char16_t* text, int height = -40, int weight = FW_BOLD,
                             Ink* inkOut = nullptr) {
    Canvas c(240, 70, kPaper);
    HFONT f = MakeFont(height, face, weight);
    HGDIOBJ old = SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(0, 0, 0));
    RECT r{5, 5, 235, 65};
    DrawTextW(c.dc(), text, -1, &r, 0);
    SelectObject(c.dc(), old);
    DeleteObject(f);
    std::vector<COLORREF> px;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) px.push_back(c.At(x, y));
    if (inkOut) *inkOut = FindInk(c, kPaper);
    return px;
  }

  static int Differ(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

  static long Coverage(const std::vector<COLORREF>& px) {
    long sum = 0;
    for (COLORREF p : px) sum += 255 - GetRValue(p);
    return sum;
  }
};

TEST_F(FontTest, KoreanFaceNameFindsTheRegisteredFontElseTheDefaultFaceShows) {
  InstallNanum();
  const auto fallback = Draw(u"나눔고딕", u"한글 택시");  // not registered yet
  const auto unnamed = Draw(u"", u"한글 택시");
  EXPECT_EQ(Differ(fallback, unnamed), 0);

  ASSERT_EQ(AddFontResourceW(kFontPath), 1);
  Ink ink;
  const auto korean = Draw(u"나눔고딕", u"한글 택시", -40, FW_BOLD, &ink);
  EXPECT_GT(Differ(korean, fallback), 400);
  // Hangul of a 40-pixel face: about as tall as the em, a few syllables wide.
  EXPECT_GT(ink.Height(), 28);
  EXPECT_LE(ink.Height(), 44);
  EXPECT_GT(ink.Width(), 120);

  // Any family name of the face, in any case, is the same face; an unknown one is the default.
  EXPECT_EQ(Differ(Draw(u"NanumGothic", u"한글 택시"), korean), 0);
  EXPECT_EQ(Differ(Draw(u"nanumgothic", u"한글 택시"), korean), 0);
  EXPECT_EQ(Differ(Draw(u"나눔명조", u"한글 택시"), unnamed), 0);
  // The bold file is used as it is for any weight; it is not made bolder.
  EXPECT_EQ(Differ(Draw(u"나눔고딕", u"한글 택시", -40, FW_NORMAL), korean), 0);
}

TEST_F(FontTest, AddFontResourceRefusesWhatIsNotAFontAndCountsAFileOnce) {
  InstallNanum();
  EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\Missing.ttf"), 0);
  WriteHostFile("\\ResidentFlash\\Velkaris\\Broken.ttf", std::string(4000, 'x'));
  EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\Broken.ttf"), 0);
  EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\nanumgothicbold.TTF"), 1);
  EXPECT_EQ(AddFontResourceW(kFontPath), 1);
  const auto korean = Draw(u"나눔고딕", u"한");
  EXPECT_TRUE(RemoveFontResourceW(kFontPath));
  EXPECT_EQ(Differ(Draw(u"나눔고딕", u"한"), Draw(u"", u"한")), 0);
  EXPECT_GT(Differ(korean, Draw(u"", u"한")), 100);
}

TEST_F(FontTest, NegativeHeightIsTheCharacterAndPositiveTheCell) {
  Canvas c(10, 10);
  HFONT cell = MakeFont(24, u"", FW_NORMAL);
  HFONT em = MakeFont(-24, u"", FW_NORMAL);
  TEXTMETRICW tm{};
  SelectObject(c.dc(), cell);
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 24);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 24);
  SelectObject(c.dc(), em);
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  EXPECT_GT(tm.tmHeight, 24);  // the cell holds the em and the leading above it
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 24);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(cell);
  DeleteObject(em);

  // DejaVu's capitals are 0.73 em: 29 pixels at a 40-pixel em, 25 in a 40-pixel cell.
  Ink byEm, byCell;
  Draw(u"", u"H", -40, FW_NORMAL, &byEm);
  Draw(u"", u"H", 40, FW_NORMAL, &byCell);
  EXPECT_NEAR(byEm.Height(), 29, 1);
  EXPECT_NEAR(byCell.Height(), 25, 1);
}

TEST_F(FontTest, BoldIsHeavier) {
  const auto regular = Draw(u"", u"Taxi", -30, FW_NORMAL);
  const auto bold = Draw(u"", u"Taxi", -30, FW_BOLD);
  EXPECT_GT(Coverage(bold), Coverage(regular) * 5 / 4);
}

TEST_F(FontTest, GlyphsAreRenderedOncePerFaceAndSize) {
  Draw(u"", u"abc", -33);
  const auto first = platform::test::GlyphCacheCounters();
  Draw(u"", u"cab", -33);
  const auto second = platform::test::GlyphCacheCounters();
  EXPECT_EQ(second.renders, first.renders);
  EXPECT_GE(second.hits, first.hits + 3);
  Draw(u"", u"abc", -34);
  const auto third = platform::test::GlyphCacheCounters();
  EXPECT_GE(third.renders, second.renders + 3);
  // Emptied caches render every glyph again.
  platform::test::DropGlyphCaches();
  Draw(u"", u"cab", -33);
  EXPECT_GE(platform::test::GlyphCacheCounters().renders, third.renders + 3);
}

}  // namespace
}  // namespace velk::test
