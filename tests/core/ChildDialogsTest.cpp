// The main dialog's child dialogs as a driver and the sibling programs see them: which window
// opens, what an open one is sent, what the siblings receive, the texts and records the screens
// are given.
#include <gtest/gtest.h>

#include "CCallData.h"
#include "ChildDialogSupport.h"
#include "SiblingMessages.h"

namespace {

using velk::test::ChildDialogTest;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::WindowSpy;

class ChildDialogs : public ChildDialogTest {
 protected:
  void SetUp() override {
    ChildDialogTest::SetUp();
    StartSiblings();
    OpenDialog();
  }
};

TEST_F(ChildDialogs, AnOpenMessageBoxTakesTheNewTextWithOneRefresh) {
  dlg_->RunCallMsgDlg(u"첫 번째", u"");
  CMsgDlg* box = dlg_->m_pCallMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 0);
  EXPECT_EQ(box->GetShownText(), CString(u"첫 번째"));
  const size_t windows = WindowCount();

  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunCallMsgDlg(u"두 번째", u"");
  EXPECT_EQ(dlg_->m_pCallMsgDlg, box);
  EXPECT_EQ(WindowCount(), windows) << "nothing new was made";
  std::vector<WindowSpy::Sent> refresh = spy.Of(UM_REFRESH);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].wParam, 0u);
  EXPECT_EQ(refresh[0].lParam, 0);
  EXPECT_EQ(box->GetShownText(), CString(u"두 번째"));

  // A box that closed itself is made anew by the next message.
  box->DestroyWindow();
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  dlg_->RunCallMsgDlg(u"세 번째", u"");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  EXPECT_EQ(dlg_->m_pCallMsgDlg->GetShownText(), CString(u"세 번째"));
}

TEST_F(ChildDialogs, TheCardToastIsReplacedOnlyWhenAsked) {
  dlg_->RunCardMsgDlg(u"결제기 통신중입니다.", 1, u"");
  CMsgDlg* toast = dlg_->m_pCardMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(toast));
  EXPECT_EQ(toast->GetType(), 2);
  WindowSpy spy(toast->GetSafeHwnd());

  dlg_->RunCardMsgDlg(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요.", 0, u"");
  EXPECT_TRUE(spy.Of(UM_REFRESH).empty());
  EXPECT_EQ(toast->GetShownText(), CString(u"결제기 통신중입니다."));

  dlg_->RunCardMsgDlg(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요.", 1, u"");
  EXPECT_EQ(spy.Of(UM_REFRESH).size(), 1u);
  EXPECT_EQ(toast->GetShownText(), CString(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요."));

  dlg_->CloseCardMsgDlg();
  EXPECT_EQ(dlg_->m_pCardMsgDlg, nullptr);
  ASSERT_EQ(spy.Of(UM_CLOSE).size(), 1u);
  dlg_->CloseCardMsgDlg();  // nothing left to close
}

TEST_F(ChildDialogs, ANoticeBoxOpensWithItsIndexAndChimeAndIsOnlyRaisedAfterwards) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_12.wav", velk::test::Wav(100));
  platform::test::TakePlayedSounds();
  dlg_->RunSmsMsgDlg(0, u"", u"");
  EXPECT_EQ(dlg_->m_pSmsMsgDlg, nullptr) << "no notice, no box";

  dlg_->RunSmsMsgDlg(7, u"공지 하나", u"");
  CMsgDlg* box = dlg_->m_pSmsMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 1);
  EXPECT_EQ(dlg_->m_nSmsIndex, 7);
  std::vector<platform::test::PlayedSound> sounds = platform::test::TakePlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].path, u"\\ResidentFlash\\Velkaris\\sound\\call_12.wav");
  EXPECT_NE(sounds[0].flags & SND_ASYNC, 0u);

  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunSmsMsgDlg(9, u"공지 둘", u"");
  EXPECT_EQ(spy.Of(UM_REFRESH).size(), 1u);
  EXPECT_EQ(box->GetShownText(), CString(u"공지 하나")) << "the box keeps its text";
  EXPECT_EQ(dlg_->m_nSmsIndex, 7);
  EXPECT_TRUE(platform::test::TakePlayedSounds().empty());
}

TEST_F(ChildDialogs, TheKeyOffQuestionOpensOnceWithItsType) {
  dlg_->RunKeyOffMsgDlg(u"", 4, u"");
  CMsgDlg* box = dlg_->m_pKeyOffMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 4);
  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunKeyOffMsgDlg(u"", 4, u"");
  EXPECT_EQ(dlg_->m_pKeyOffMsgDlg, box);
  EXPECT_TRUE(spy.Of(UM_REFRESH).empty());
}

}  // namespace
