// Picture surfaces: decoded at their rectangle's size, blitted into place, buttons' two states,
// and failed pictures leaving empty surfaces that draw nothing.
#include <cctype>
#include <string>

#include "CLogWriter.h"
#include "HBtnDC.h"
#include "HMemDC.h"
#include "ScreenPixels.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const CString kFolder(_T("\\ResidentFlash\\Velkaris\\image"));

// "[123] " becomes "[N] ".
std::string WithoutLineNumbers(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t j = i + 1;
    while (s[i] == '[' && j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (s[i] == '[' && j > i + 1 && s.compare(j, 2, "] ") == 0) {
      out += "[N";
      i = j - 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

class SurfaceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Velkaris\\image");
    ASSERT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_OK);
    m_screen = GetDC(NULL);
  }
  void TearDown() override {
    ReleaseDC(NULL, m_screen);
    CoUninitialize();
    DeviceTest::TearDown();
  }
  void Picture(const std::string& name, COLORREF left, COLORREF right) {
    WriteHostFile("\\ResidentFlash\\Velkaris\\image\\" + name, SplitBmp(4, 2, left, right));
  }
  HDC m_screen = NULL;
};

TEST_F(SurfaceTest, PictureIsScaledToItsRectangleAndBlitsIntoPlace) {
  Picture("map.bmp", kRed, kBlue);
  HMemDC surface(m_screen, kFolder, _T("map.bmp"), 10, 20, 18, 24);
  EXPECT_TRUE(surface.IsLoaded());
  RECT rc = surface.GetRect();
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 18);
  EXPECT_EQ(rc.bottom, 24);
  ASSERT_NE(surface.GetImageDC(), nullptr);

  KitCanvas canvas(40, 40);
  BitBlt(canvas.dc(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, surface.GetImageDC(), 0, 0, SRCCOPY);
  EXPECT_EQ(canvas.At(10, 20), kRed);
  EXPECT_EQ(canvas.At(12, 23), kRed);
  EXPECT_EQ(canvas.At(15, 21), kBlue);
  EXPECT_EQ(canvas.At(17, 23), kBlue);
  EXPECT_EQ(canvas.At(18, 22), kWhite);  // the picture covers exactly its 8 x 4 box
  EXPECT_EQ(canvas.At(12, 24), kWhite);
  EXPECT_EQ(canvas.At(9, 20), kWhite);
}

TEST_F(SurfaceTest, FailedPictureLeavesAnEmptySurfaceThatDrawsNothing) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\image\\broken.jpg", "\xff\xd8\xff\xe0 not a picture");
  struct Case {
    const char* name;
    const char16_t* file;
  } cases[] = {{"missing", u"nothere.jpg"}, {"undecodable", u"broken.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMemDC surface(m_screen, kFolder, c.file, 0, 0, 8, 8);
    EXPECT_FALSE(surface.IsLoaded());
    EXPECT_EQ(surface.GetImageDC(), nullptr);
    EXPECT_EQ(surface.GetRect().right, 8);
    KitCanvas canvas(8, 8);
    BitBlt(canvas.dc(), 0, 0, 8, 8, surface.GetImageDC(), 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.InkSpan(0, 8).first, -1);
  }
}

TEST_F(SurfaceTest, ZeroOrInvertedRectangleGivesAnEmptyPicture) {
  Picture("dot.bmp", kRed, kRed);
  HMemDC surface(m_screen, kFolder, _T("dot.bmp"), 30, 30, 20, 30);
  EXPECT_TRUE(surface.IsLoaded());
  EXPECT_EQ(surface.GetRect().left, 30);
  EXPECT_EQ(surface.GetRect().right, 20);
}

TEST_F(SurfaceTest, ButtonLoadsOnlyTheRequestedStates) {
  Picture("close_nor.bmp", kGreen, kGreen);
  Picture("close_sel.bmp", kRed, kBlue);
  Picture("single.bmp", kBlue, kBlue);

  HBtnDC pressedOnly(m_screen, kFolder, _T("close_%s.bmp"), 0, 0, 8, 4, 0, 1);
  EXPECT_TRUE(pressedOnly.IsLoaded());
  EXPECT_EQ(pressedOnly.GetImageDC(HBtnDC::STATE_NORMAL), nullptr);
  ASSERT_NE(pressedOnly.GetImageDC(HBtnDC::STATE_PRESSED), nullptr);
  EXPECT_EQ(GetPixel(pressedOnly.GetImageDC(1), 0, 0), kRed);
  EXPECT_EQ(GetPixel(pressedOnly.GetImageDC(1), 7, 3), kBlue);

  HBtnDC both(m_screen, kFolder, _T("close_%s.bmp"), 0, 0, 8, 4, 1, 1);
  EXPECT_TRUE(both.IsLoaded());
  ASSERT_NE(both.GetImageDC(0), nullptr);
  EXPECT_EQ(GetPixel(both.GetImageDC(0), 3, 1), kGreen);
  EXPECT_EQ(GetPixel(both.GetImageDC(1), 0, 0), kRed);

  // A flag other than 1 does not load.
  HBtnDC flagTwo(m_screen, kFolder, _T("close_%s.bmp"), 0, 0, 8, 4, 2, 1);
  EXPECT_EQ(flagTwo.GetImageDC(0), nullptr);

  HBtnDC samePicture(m_screen, kFolder, _T("single.bmp"), 0, 0, 8, 4, 1, 1);
  ASSERT_NE(samePicture.GetImageDC(0), nullptr);
  ASSERT_NE(samePicture.GetImageDC(1), nullptr);
  EXPECT_EQ(GetPixel(samePicture.GetImageDC(0), 1, 1), kBlue);
  EXPECT_EQ(GetPixel(samePicture.GetImageDC(1), 1, 1), kBlue);

  HBtnDC hitOnly(m_screen, kFolder, _T(""), 5, 6, 50, 60, 0, 0);
  EXPECT_TRUE(hitOnly.IsLoaded());
  EXPECT_EQ(hitOnly.GetImageDC(0), nullptr);
  EXPECT_EQ(hitOnly.GetImageDC(1), nullptr);
  EXPECT_EQ(hitOnly.GetRect().left, 5);
  EXPECT_EQ(hitOnly.GetRect().bottom, 60);
}

TEST_F(SurfaceTest, ButtonWithAMissingStateIsNotLoadedButKeepsTheOther) {
  Picture("ok_sel.bmp", kRed, kRed);
  HBtnDC button(m_screen, kFolder, _T("ok_%s.bmp"), 100, 200, 108, 204, 1, 1);
  EXPECT_FALSE(button.IsLoaded());
  EXPECT_EQ(button.GetImageDC(0), nullptr);
  ASSERT_NE(button.GetImageDC(1), nullptr);
  EXPECT_EQ(GetPixel(button.GetImageDC(1), 4, 2), kRed);
  EXPECT_EQ(button.GetRect().top, 200);
}

TEST_F(SurfaceTest, FailedLoadsAreLoggedWithTheirPathInTheLogCodePage) {
  LogLineByLine();
  velk::test::UseManualClockAtUtc(2024, 3, 5, 1);  // 10:00 local
  CLogWriter::Instance()->LoadSwitches();
  Picture("pair_sel.bmp", kRed, kRed);

  HMemDC missing(m_screen, kFolder, u"\uC5C6\uC74C.jpg", 0, 0, 4, 4);  // a Hangul name
  HBtnDC noNormal(m_screen, kFolder, u"pair_%s.bmp", 0, 0, 4, 4, 1, 1);
  HBtnDC noPressed(m_screen, kFolder, u"gone_%s.bmp", 0, 0, 4, 4, 0, 1);

  // Source line numbers are the build's own.
  std::string log = WithoutLineNumbers(ReadHostFile("\\ResidentFlash\\Log\\velkaris-2024030510.log"));
  EXPECT_EQ(Hex(log), Hex("00:00 [C] <E> HMemDC::HMemDC[N] [\\ResidentFlash\\Velkaris\\image\\\xBE\xF8\xC0\xBD.jpg]\r\n"
                          "00:00 [C] <E> HBtnDC::HBtnDC[N] ID_NORMAL [\\ResidentFlash\\Velkaris\\image\\pair_nor.bmp]\r\n"
                          "00:00 [C] <E> HBtnDC::HBtnDC[N] ID_PRESS [\\ResidentFlash\\Velkaris\\image\\gone_sel.bmp]\r\n"));
}

}  // namespace
}  // namespace velk::test
