// The screen image cache and the floating windows' places: slots checked against the layout
// literally, group flags, UIConfig.ini bytes, and places saved, clamped and loaded again.
#include <memory>
#include <thread>

#include "CUIData.h"
#include "ScreenPixels.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
const char* const kConfig = "\\ResidentFlash\\Velkaris\\UIConfig.ini";

class UIDataTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Velkaris\\image");
  }
  void TearDown() override {
    m_data.reset();
    CoUninitialize();
    DeviceTest::TearDown();
  }
  void Picture(const std::string& name, COLORREF left, COLORREF right) {
    WriteHostFile("\\ResidentFlash\\Velkaris\\image\\" + name, SplitBmp(4, 2, left, right));
  }
  CUIData& Start() {
    m_data = std::make_unique<CUIData>();
    m_data->WaitForLoader();
    return *m_data;
  }
  std::unique_ptr<CUIData> m_data;
};

void ExpectRect(const RECT& r, int l, int t, int rr, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

TEST_F(UIDataTest, SlotsHoldTheirKindsRectanglesAndFiles) {
  Picture("VOL_NOR.bmp", kRed, kBlue);
  Picture("vol_up_but_nor.bmp", kGreen, kGreen);
  Picture("vol_up_but_sel.bmp", kBlue, kBlue);
  CUIData& d = Start();

  struct Case {
    const char* name;
    int slot;
    bool picture;
    int l, t, r, b;
  } cases[] = {
      {"history background", 0, true, 0, 0, 800, 480},
      {"business manual2 typo name", 54, false, 318, 248, 520, 333},
      {"keypad 7", 131, false, 155, 316, 316, 385},
      {"keypad 7 copy", 149, false, 199, 316, 360, 385},
      {"keypad ok copy", 153, false, 529, 388, 690, 457},
      {"keypad close copy", 155, false, 9, 7, 84, 51},
      {"province k=7", 178, false, 227, 376, 390, 446},
      {"volume picture", 197, true, 20, 228, 107, 306},
      {"status icon", 210, true, 0, 0, 93, 36},
      {"help row 3", 271, false, 96, 337, 774, 463},
      {"deferred button", 274, false, 0, 0, 167, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.picture) {
      ASSERT_NE(d.GetPicture(c.slot), nullptr);
      EXPECT_EQ(d.GetButton(c.slot), nullptr);
      ExpectRect(d.GetPicture(c.slot)->GetRect(), c.l, c.t, c.r, c.b);
    } else {
      ASSERT_NE(d.GetButton(c.slot), nullptr);
      EXPECT_EQ(d.GetPicture(c.slot), nullptr);
      ExpectRect(d.GetButton(c.slot)->GetRect(), c.l, c.t, c.r, c.b);
    }
  }
  for (int slot : {97, 168, 169, 235, 257, 259, 263}) {
    EXPECT_EQ(d.GetPicture(slot), nullptr) << slot;
    EXPECT_EQ(d.GetButton(slot), nullptr) << slot;
  }

  // Files present decode; absent ones leave empty surfaces.
  EXPECT_TRUE(d.GetPicture(197)->IsLoaded());
  EXPECT_EQ(GetPixel(d.GetPicture(197)->GetImageDC(), 5, 5), kRed);
  EXPECT_EQ(GetPixel(d.GetPicture(197)->GetImageDC(), 80, 70), kBlue);
  HBtnDC* volUp = d.GetButton(203);
  EXPECT_TRUE(volUp->IsLoaded());
  EXPECT_EQ(GetPixel(volUp->GetImageDC(0), 40, 40), kGreen);
  EXPECT_EQ(GetPixel(volUp->GetImageDC(1), 40, 40), kBlue);
  EXPECT_FALSE(d.GetPicture(0)->IsLoaded());
  EXPECT_EQ(d.GetPicture(0)->GetImageDC(), nullptr);
  // Pressed-only and picture-less buttons.
  EXPECT_FALSE(d.GetButton(54)->IsLoaded());
  EXPECT_TRUE(d.GetButton(149)->IsLoaded());
  EXPECT_EQ(d.GetButton(149)->GetImageDC(1), nullptr);
}

TEST_F(UIDataTest, EveryLoaderGroupRaisesItsFlag) {
  CUIData& d = Start();
  for (int flag = 0; flag < UI_READY_FLAGS; ++flag) {
    const int expected = (flag == 14 || flag == 16) ? 0 : 1;
    EXPECT_EQ(d.IsReady(flag), expected) << "flag " << flag;
  }
}

TEST_F(UIDataTest, AGroupSeenReadyHasAllItsSlotsFilled) {
  // Read while the loader still runs: a flag seen at 1 must publish its slots.
  Picture("vol_down_but_nor.bmp", kRed, kRed);
  Picture("vol_down_but_sel.bmp", kGreen, kGreen);
  m_data = std::make_unique<CUIData>();
  CUIData& d = *m_data;
  EXPECT_NE(d.GetPicture(210), nullptr);  // the constructor's own pictures come first
  EXPECT_NE(d.GetButton(216), nullptr);
  while (!d.IsReady(13)) std::this_thread::yield();
  for (int slot = 196; slot <= 200; ++slot) EXPECT_NE(d.GetPicture(slot), nullptr) << slot;
  for (int slot = 201; slot <= 204; ++slot) EXPECT_NE(d.GetButton(slot), nullptr) << slot;
  EXPECT_EQ(GetPixel(d.GetButton(204)->GetImageDC(1), 10, 10), kGreen);
  d.WaitForLoader();
}

TEST_F(UIDataTest, PlacesReadFromTheFileClampedOntoTheScreen) {
  WriteHostFile(kConfig,
                "[IconTakeOnOffDlg]\r\nLeft=10\r\nTop=-1\r\n"
                "[VoiceBtnDlg]\r\nLeft=abc\r\nTop=5\r\n"
                "[AroundCallDlg]\r\nLeft=10\r\nTop=300\r\n"
                "[TachoBtnDlg]\r\nLeft=900\r\nTop=-20\r\n");
  CUIData& d = Start();
  EXPECT_EQ(d.m_nITLeft, 10);  // half a place is no place: left as read
  EXPECT_EQ(d.m_nITTop, -1);
  EXPECT_EQ(d.m_nVBLeft, 0);
  EXPECT_EQ(d.m_nVBTop, 5);
  EXPECT_EQ(d.m_nACLeft, 10);
  EXPECT_EQ(d.m_nACTop, 300);
  EXPECT_EQ(d.m_nTBLeft, 633);
  EXPECT_EQ(d.m_nTBTop, 0);
  EXPECT_EQ(d.m_nDPBLeft, -1);
  EXPECT_EQ(d.m_nDPBTop, -1);
}

TEST_F(UIDataTest, SetterRewritesTheWholeFileAndPlacesComeBack) {
  WriteHostFile(kConfig, "[AroundCallDlg]\r\nLeft=10\r\nTop=300\r\nExtra=1\r\n");
  {
    CUIData& d = Start();
    d.SetTBPos(633, 440);
    EXPECT_EQ(Hex(ReadHostFile(kConfig)),
              Hex("[IconTakeOnOffDlg]\r\nLeft=-1\r\nTop=-1\r\n"
                  "[VoiceBtnDlg]\r\nLeft=-1\r\nTop=-1\r\n"
                  "[AroundCallDlg]\r\nLeft=10\r\nTop=300\r\n"
                  "[TachoBtnDlg]\r\nLeft=633\r\nTop=440\r\n"
                  "[DeferredPaymentDlg]\r\nLeft=-1\r\nTop=-1\r\n"));
    d.SetITPos(707, 444);
    d.SetVBPos(1, 2);
    d.SetACPos(273, 440);
    d.SetDPBPos(3, 4);
  }
  CUIData& again = Start();
  EXPECT_EQ(again.m_nITLeft, 707);
  EXPECT_EQ(again.m_nITTop, 444);
  EXPECT_EQ(again.m_nVBLeft, 1);
  EXPECT_EQ(again.m_nVBTop, 2);
  EXPECT_EQ(again.m_nACLeft, 273);
  EXPECT_EQ(again.m_nACTop, 440);
  EXPECT_EQ(again.m_nTBLeft, 633);
  EXPECT_EQ(again.m_nTBTop, 440);
  EXPECT_EQ(again.m_nDPBLeft, 3);
  EXPECT_EQ(again.m_nDPBTop, 4);
}

}  // namespace
}  // namespace velk::test
