// The overlay view manager as the driver sees it: which reasons hide the floating windows, what
// the media, setup and navigation programs are told, and which screen comes back after a point
// was handed to the navigation application.
#include <gtest/gtest.h>

#include "CCallData.h"
#include "ChildDialogSupport.h"
#include "SiblingMessages.h"

namespace {

using velk::test::ChildDialogTest;
using velk::test::Field;
using velk::test::LinesOf;

class Overlay : public ChildDialogTest {
 protected:
  void Open(std::initializer_list<const char*> extra) {
    StartSiblings();
    for (const char* role : extra) StartSibling(role);
    OpenDialog();
    ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pIconTakeOnOffDlg)) << "the status icon is made at start";
  }
  bool IconShown() { return dlg_->m_pIconTakeOnOffDlg->IsWindowVisible() != 0; }
  HWND Sibling(const char* role) { return siblings_.at(role)->Window(); }
};

struct MaskCase {
  const char* name;
  DWORD before;
  UINT event;
  int argument;
  DWORD after;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class HideMask : public Overlay, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(HideMask, EachReasonSetsOrClearsItsBitAndTheFloatingWindowsFollow) {
  const MaskCase& c = GetParam();
  Open({"SKNavi", "DMBPLAYER"});
  dwHideFlag = c.before;
  dlg_->OnViewEvent(c.event, c.argument);
  EXPECT_EQ(dwHideFlag, c.after);
  EXPECT_EQ(IconShown(), c.after == 0);
  EXPECT_EQ(dlg_->m_bOverlayShown, c.after == 0 ? 1 : 0);
}

const MaskCase kMaskCases[] = {
    {"View215Sets", 0, 215, 0, 0x01},
    {"View215OtherClears", 0x01, 215, 1, 0},
    {"NaviScreenSets", 0, 106, 0, 0x02},
    {"Navi1106Sets", 0, 1106, 0, 0x02},
    {"NaviBackClears", 0x02, 105, 0, 0},
    {"Dmb1ClearsNaviAndDmb", 0x0A, 52, 1, 0},
    {"Navi107Sets", 0, 107, 1, 0x04},
    {"Navi107OtherClears", 0x04, 107, 0, 0},
    {"Dmb2Sets", 0, 52, 2, 0x08},
    {"Dmb3Sets", 0, 52, 3, 0x08},
    {"Dmb4Clears", 0x08, 52, 4, 0},
    {"Dmb5Clears", 0x08, 52, 5, 0},
    {"DmbOtherKeeps", 0x08, 52, 6, 0x08},
    {"KeyOffSets", 0, 1000, 1, 0x10},
    {"KeyOnClears", 0x10, 1000, 0, 0},
    {"RearCameraSets", 0, 1309, 1000, 0x20},
    {"RearCameraOtherClears", 0x20, 1309, 1, 0},
    {"Navi1043Sets", 0, 1043, 1, 0x80},
    {"Navi1043OtherClears", 0x80, 1043, 2, 0},
    {"NaviGoneKeepsRearKeyDmb", 0xBF, 103, 0, 0x138},
    {"NaviReadyClears", 0x100, 1013, 0, 0},
    {"CheckKeeps", 0x10, 9999, 0, 0x10},
    {"UnlistedKeeps", 0x80, 4321, 7, 0x80},
};

INSTANTIATE_TEST_SUITE_P(Events, HideMask, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

TEST_F(Overlay, EventsOfTheTableAreLoggedWithTheirNameAndMask) {
  Open({"SKNavi", "DMBPLAYER"});
  dlg_->OnViewEvent(1000, 1);
  dlg_->OnViewEvent(1309, 1000);
  dlg_->OnViewEvent(52, 2);
  dlg_->OnViewEvent(9999, 0);
  dlg_->OnViewEvent(9998, 0);
  dlg_->OnViewEvent(215, 0);
  dlg_->OnViewEvent(dlg_->m_uZmovMsg, 3);
  dlg_->OnViewEvent(1425, 1);
  dlg_->OnViewEvent(4321, 0);
  std::string log = LogText();
  for (const char* line : {"<I> View? [Key] wParam[1000], lParam[1] dwHideFlag[00000010]\r\n",
                           "<I> View? [Rear] wParam[1309], lParam[1000] dwHideFlag[00000030]\r\n",
                           "<I> View? [DMB] wParam[52], lParam[2] dwHideFlag[00000038]\r\n",
                           "<I> View? [Check] wParam[9999], lParam[0] dwHideFlag[00000038]\r\n",
                           "<I> View? [Gini Redraw] wParam[9998], lParam[0] dwHideFlag[00000038]\r\n",
                           "<I> View? [Gini] wParam[215], lParam[0] dwHideFlag[00000039]\r\n"})
    EXPECT_EQ(CountOf(log, line), 1u) << line;
  EXPECT_EQ(CountOf(log, "<I> View? [ZMOV] wParam["), 1u);
  EXPECT_EQ(CountOf(log, "wParam[1425]"), 0u);
  EXPECT_EQ(CountOf(log, "wParam[4321]"), 0u);
  EXPECT_EQ(g_nZmovState, 3);
}

TEST_F(Overlay, WithoutANavigationWindowTheWindowsStayHiddenUntilOneIsReady) {
  Open({});
  dlg_->OnViewEvent(1013, 0);
  EXPECT_EQ(dwHideFlag, 0x100u) << "no navigation window";
  dwHideFlag = 0x13;
  dlg_->OnViewEvent(215, 1);
  EXPECT_EQ(dwHideFlag, 0x110u) << "only the key reason outlasts the navigation";
  EXPECT_FALSE(IconShown());
  StartSibling("GiNi");
  dlg_->OnViewEvent(1000, 0);
  EXPECT_EQ(dwHideFlag, 0x100u) << "a navigation window alone does not clear it";
  dlg_->OnViewEvent(1013, 0);
  EXPECT_EQ(dwHideFlag, 0u);
  EXPECT_TRUE(IconShown());
}

TEST_F(Overlay, TheDmbReasonHoldsOnlyWhileThePlayerRuns) {
  Open({"SKNavi"});
  dlg_->OnViewEvent(52, 2);
  EXPECT_EQ(dwHideFlag, 0u);
  EXPECT_TRUE(IconShown());
  StartSibling("DMBPLAYER");
  dlg_->OnViewEvent(52, 3);
  EXPECT_EQ(dwHideFlag, 0x08u);
  EXPECT_FALSE(IconShown());
  siblings_["DMBPLAYER"]->Stop();
  dlg_->OnViewEvent(9999, 0);
  EXPECT_EQ(dwHideFlag, 0u);
  EXPECT_TRUE(IconShown());
}

TEST_F(Overlay, TheMediaProgramIsShownAndHiddenWithTheDmbEvents) {
  Open({"SKNavi", "DMBPLAYER", "TRVWQPAN", "SETUP"});
  HWND media = Sibling("TRVWQPAN");
  dlg_->OnViewEvent(52, 1);
  EXPECT_TRUE(IsWindowVisible(media));
  EXPECT_EQ(LinesOf(Record("SETUP"), WM_DESTROY).size(), 1u);
  dlg_->OnViewEvent(52, 2);
  EXPECT_FALSE(IsWindowVisible(media));
  // The media program reports playing: one second later (timer 702) it is hidden again while the
  // DMB reason holds, and left alone without it.
  ShowWindow(media, SW_SHOWNA);
  dlg_->OnViewEvent(dlg_->m_uZmovMsg, 4);
  EXPECT_EQ(g_nZmovState, 4);
  dlg_->OnViewEvent(702, 0);
  EXPECT_FALSE(IsWindowVisible(media));
  dlg_->OnViewEvent(52, 5);
  EXPECT_TRUE(IsWindowVisible(media));
  dlg_->OnViewEvent(702, 0);
  EXPECT_TRUE(IsWindowVisible(media));
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "<I> Send ZMOV Show\r\n"), 2u);
  EXPECT_EQ(CountOf(log, "<I> Send ZMOV Hide\r\n"), 2u);
}

TEST_F(Overlay, TheEndOfTheDmbRestartsTheIconBlinkCycle) {
  Open({"SKNavi", "DMBPLAYER"});
  dlg_->OnViewEvent(52, 1);
  ASSERT_TRUE(IconShown());
  Advance(6999);
  EXPECT_TRUE(IconShown());
  EXPECT_EQ(CountOf(LogText(), "CVelkarisDlg::CheckDraw [1]"), 0u);
  Advance(1);
  // The hidden icon's child-closed notice shows the overlays again as soon as the main window
  // takes it, so the blink is seen in the step's log line.
  EXPECT_EQ(CountOf(LogText(), "CVelkarisDlg::CheckDraw [1][1][HIDE]"), 1u) << "the first blink of the 7-second cycle";
}

TEST_F(Overlay, HidingAVisibleIconTellsTheMainWindowAndTheRedrawFollowsUnlessTheNavigationHasTheScreen) {
  MakeHostDir("\\SDMMC\\GNX\\Bin");  // the redraw goes to GNX only
  Open({"SKNavi", "DMBPLAYER"});
  Settle();
  dlg_->OnViewEvent(1000, 1);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, dlg_->GetSafeHwnd(), UM_COMMAND, UM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 37u);
  dlg_->OnViewEvent(1000, 1);
  EXPECT_FALSE(PeekMessageW(&m, dlg_->GetSafeHwnd(), UM_COMMAND, UM_COMMAND, PM_REMOVE)) << "already hidden";

  auto redraws = [this] {
    size_t n = 0;
    for (const std::string& l : LinesOf(Record("SKNavi"), WM_COPYDATA))
      if (Field(l, "code") == "1138") n++;
    return n;
  };
  const size_t before = redraws();
  dlg_->OnViewEvent(9998, 0);
  EXPECT_EQ(redraws(), before + 1);
  dlg_->OnViewEvent(106, 0);
  const size_t afterNavi = redraws();
  dlg_->OnViewEvent(9998, 0);
  EXPECT_EQ(redraws(), afterNavi) << "the navigation screen is up";
}

TEST_F(Overlay, TheNavigationScreenClosesTheFullScreenScreens) {
  Open({"SKNavi", "SETUP", "DShowADT"});
  dlg_->RunCallSmsHstDlg(1);
  dlg_->RunCallBusinessDlg(0);
  dlg_->RunCallWaitAreaDlg(0);
  dlg_->RunCallServiceDlg(6);
  dlg_->RunVoiceRecognizeDlg(0, 0);
  dlg_->OnViewEvent(106, 0);
  EXPECT_EQ(dlg_->m_pCallSmsHstDlg, nullptr);
  EXPECT_EQ(dlg_->m_pCallBusinessDlg, nullptr);
  EXPECT_EQ(dlg_->m_pCallWaitAreaDlg, nullptr);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallServiceDlg));
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg));
  EXPECT_EQ(LinesOf(Record("SETUP"), WM_DESTROY).size(), 1u);
  Settle();
  std::vector<std::string> adt = LinesOf(Record("DShowADT"), 1324, 106);
  ASSERT_EQ(adt.size(), 1u);
  EXPECT_EQ(Field(adt[0], "lparam"), "0");
  EXPECT_EQ(Field(adt[0], "how"), "post");
}

TEST_F(Overlay, ReturningFromTheNavigationShowsTheGiniViewOnceIfInstalled) {
  MakeHostDir("\\SDMMC\\SpeedNavi_GiNi\\Bin");
  Open({"SKNavi", "DMBPLAYER"});
  dlg_->OnViewEvent(52, 1);
  std::vector<std::string> view = LinesOf(Record("SKNavi"), 1325, 505);
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(Field(view[0], "lparam"), "1");
}

TEST_F(Overlay, HiddenAndShownFloatingWindows) {
  Open({"SKNavi"});
  g_CallData.SetCarNumber("12가3456", 8);
  g_CallData.SetVoiceDestEnable(1);
  g_CallData.SetRideState(0);
  dlg_->RunVoiceBtnDlg();
  dlg_->RunCallInfoViewDlg();
  dlg_->RunWaitZoneDlg(u"역앞", 1, 3);
  dlg_->RunManualTakeOnCallDlg();
  dlg_->RunDeferredPaymentDlg();
  dlg_->RunWaitCallDlg(0);
  dlg_->RunTachoBtnDlg();
  CWnd* floating[] = {dlg_->m_pIconTakeOnOffDlg, dlg_->m_pVoiceBtnDlg,     dlg_->m_pCallInfoViewDlg,
                      dlg_->m_pWaitZoneDlg,      dlg_->m_pManualTakeOnCallDlg, dlg_->m_pDeferredPaymentDlg,
                      dlg_->m_pTachoBtnDlg};
  for (CWnd* w : floating) ASSERT_TRUE(CVelkarisDlg::IsOpen(w));

  dlg_->ShowOverlays(0);
  for (size_t i = 0; i < 7; i++) EXPECT_FALSE(floating[i]->IsWindowVisible()) << i;
  EXPECT_TRUE(dlg_->m_pWaitCallDlg->IsWindowVisible()) << "the bid strip stays";
  EXPECT_EQ(dlg_->m_bOverlayShown, 0);

  dlg_->m_pWaitCallDlg->ShowWindow(SW_HIDE);
  dlg_->ShowOverlays(1);
  for (size_t i = 0; i < 7; i++) EXPECT_TRUE(floating[i]->IsWindowVisible()) << i;
  EXPECT_TRUE(dlg_->m_pWaitCallDlg->IsWindowVisible());
  EXPECT_EQ(dlg_->m_bOverlayShown, 1);

  // Occupied: the tachograph button stays down.
  dlg_->ShowOverlays(0);
  g_CallData.SetRideState(1);
  dlg_->ShowOverlays(1);
  EXPECT_FALSE(dlg_->m_pTachoBtnDlg->IsWindowVisible());
  EXPECT_TRUE(dlg_->m_pCallInfoViewDlg->IsWindowVisible());
}

// ---- the screen that comes back ----

struct ReopenCase {
  const char* name;
  int pointViewState;
  int callState;
  int held;
  const char* opened;  // "voice", "service", "list" or "" for nothing
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class AfterNavigation : public Overlay, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(AfterNavigation, TheScreenInUseBeforeTheHandOffComesBack) {
  const ReopenCase& c = GetParam();
  Open({"SKNavi"});
  g_CallData.GetCallRecord().SetState(c.callState);
  dlg_->m_bCallScreenHeld = c.held;
  dlg_->m_nPointViewState = c.pointViewState;
  dlg_->m_nListPage = 0;
  dlg_->OnViewEvent(108, 0);
  std::string opened = CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg) ? "voice"
                       : CVelkarisDlg::IsOpen(dlg_->m_pCallServiceDlg) ? "service"
                       : CVelkarisDlg::IsOpen(dlg_->m_pCallWaitAreaDlg) ? "list"
                                                                         : "";
  EXPECT_EQ(opened, c.opened);
  if (opened == "voice") {
    EXPECT_EQ(dlg_->m_pVoiceRecognizeDlg->GetMode(), 2);
  }
  if (opened == "service") {
    EXPECT_EQ(dlg_->m_pCallServiceDlg->GetMode(), 1) << "the call detail";
  }
  EXPECT_EQ(dlg_->m_nPointViewState, 0);
  EXPECT_EQ(dlg_->m_nListPage, 0);
}

const ReopenCase kReopenCases[] = {
    {"Nothing", 0, 1, 0, ""},
    {"VoiceResults", 1, 4, 0, "voice"},
    {"CallDetail", 2, 1, 0, "service"},
    {"CallDetailWhileHeld", 2, 1, 1, ""},
    {"CallDetailWithoutACall", 2, 4, 0, ""},
    {"WaitingAreaList", 4, 4, 0, "list"},
    {"UnknownState", 3, 1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(PointViewStates, AfterNavigation, ::testing::ValuesIn(kReopenCases),
                         [](const ::testing::TestParamInfo<ReopenCase>& i) { return std::string(i.param.name); });

TEST_F(Overlay, HandOffEndingEventsForgetThePoint) {
  Open({"SKNavi"});
  for (UINT event : {103u, 107u, 208u}) {
    dlg_->m_nPointViewState = 4;
    dlg_->m_nListPage = 2;
    dlg_->OnViewEvent(event, 0);
    EXPECT_EQ(dlg_->m_nPointViewState, 0) << event;
    EXPECT_EQ(dlg_->m_nListPage, 0) << event;
  }
  dlg_->m_nPointViewState = 4;
  dlg_->OnViewEvent(107, 1);
  EXPECT_EQ(dlg_->m_nPointViewState, 4) << "107 with 1 keeps it";
}

}  // namespace
