// The setup wizard on its template's controls: each page's buttons and prompt, every choice
// written where it belongs (the rear channel at once, DeviceConfig.ini at the end), the business
// screen's refresh asked for, and the simulated meter program stopped at the finish.
#include <string>
#include <vector>

#include "CDeviceConfig.h"
#include "CDeviceConfigDlg.h"
#include "ServiceTestSupport.h"
#include "UserMessages.h"
#include "siblings/FakeSibling.h"

namespace velk::test {
namespace {

const char kConfigIni[] = "\\ResidentFlash\\Velkaris\\DeviceConfig.ini";
const char kLauncherIni[] = "\\ResidentFlash\\Programs\\launcher.ini";
// In page order. The prompt field 1003 is left out because it shows on every page.
const int kAllButtons[] = {1000, 1001, 1002, 1015, 1018, 1004, 1007, 1016, 1017, 1005, 1006, 1008, 1009, 1010};

// A page's button with its position and size; a null caption is not compared.
struct Place {
  int id, x, y, cx, cy;
  const char16_t* caption;
};

std::u16string Text(CWnd* w) {
  CString s;
  w->GetWindowText(s);
  return std::u16string(s.GetString());
}

class DeviceConfigWizardTest : public ServiceScreenTest {
 protected:
  void SetUp() override {
    ServiceScreenTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Programs");
    // The meter program's end is awaited in one-second sleeps of the UI thread.
    platform::test::SetClockAutoJump(true);
  }
  void TearDown() override {
    // The wizard goes first, while the parent window it was created on still exists.
    m_wizard.reset();
    ServiceScreenTest::TearDown();
  }
  // A second call replaces the wizard, so a reference from an earlier call must not be used after
  // it. 148 is the dialog template.
  CDeviceConfigDlg& Open() {
    m_wizard = std::make_unique<CDeviceConfigDlg>(m_parent->Wnd());
    EXPECT_TRUE(m_wizard->Create(148, m_parent->Wnd()));
    Pump();
    return *m_wizard;
  }
  // Taps the middle of a button of the page.
  void Choose(int id) {
    // The ASSERT lines end only this helper, not the test that called it.
    CWnd* b = m_wizard->GetDlgItem(id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsWindowVisible()) << id;
    CRect r;
    b->GetWindowRect(&r);
    // The overlapping pairs: tap clear of the 20 shared pixels.
    Tap(r.left + r.Width() / 3, r.top + r.Height() / 2);
  }
  // Checks both ways: the buttons listed must be visible and in place, and all the others of the
  // wizard must be hidden.
  void ExpectPage(const std::vector<Place>& places, const char16_t* prompt) {
    EXPECT_EQ(std::u16string(m_wizard->GetPrompt().GetString()), prompt);
    EXPECT_EQ(Text(m_wizard->GetDlgItem(1003)), prompt) << "the field shows the prompt";
    for (int id : kAllButtons) {
      const Place* p = nullptr;
      for (const Place& q : places)
        if (q.id == id) p = &q;
      CWnd* b = m_wizard->GetDlgItem(id);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->IsWindowVisible() != FALSE, p != nullptr) << id;
      if (p == nullptr) continue;
      CRect r;
      b->GetWindowRect(&r);
      EXPECT_EQ(r, CRect(p->x, p->y, p->x + p->cx, p->y + p->cy)) << id;
      if (p->caption) {
        EXPECT_EQ(Text(b), p->caption) << id;
      }
    }
  }

  // The object outlives its window, which is why the tests can still read m_hWnd as null after the
  // wizard has closed.
  std::unique_ptr<CDeviceConfigDlg> m_wizard;
};

TEST_F(DeviceConfigWizardTest, FivePagesWriteEveryChoiceAndTheFinishStopsTheMeter) {
  velk::sim::FakeSibling meter("VelkMeter");
  ASSERT_TRUE(meter.Start()) << meter.Error();
  // An auto-reset event, not signalled at first. It is made under the name the wizard signals, so
  // the wait further down sees whether the rear channel was announced.
  HANDLE hVideo = CreateEventW(NULL, FALSE, FALSE, u"VIDEO_IN_CHANGE");
  // Set before the wizard opens, so that the first prompt names this meter and the later 'K' is a
  // real change.
  CDeviceConfig::GetInstance()->SetMeterDevice('H');

  CDeviceConfigDlg& w = Open();
  CRect rc;
  w.GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 800, 480));
  EXPECT_EQ(platform::TopLevelWindows(true).front().hwnd, w.m_hWnd);
  CRect field;
  w.GetDlgItem(1003)->GetWindowRect(&field);
  EXPECT_EQ(field, CRect(10, 10, 790, 110));
  // One 28-pixel bold Korean font on every control.
  HFONT font = reinterpret_cast<HFONT>(w.GetDlgItem(1003)->SendMessage(WM_GETFONT));
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_EQ(lf.lfHeight, 28);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"나눔고딕");
  // The same handle everywhere: the controls share one font object and don't each have a copy.
  for (int id : kAllButtons) EXPECT_EQ(reinterpret_cast<HFONT>(w.GetDlgItem(id)->SendMessage(WM_GETFONT)), font) << id;

  ExpectPage({{1000, 10, 150, 140, 300, u"한국 미터기"},
              {1001, 160, 150, 150, 300, u"광신 미터기"},
              {1002, 320, 150, 150, 300, u"중앙 미터기"},
              {1015, 480, 150, 150, 300, u"아이온뱅크\r\n미터기"},
              {1018, 640, 150, 150, 300, u"금호\r\n미터기"}},
             u"미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : 금호 미터기");
  SavePng("wizard_meter");
  Choose(1001);
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetMeterDevice(), 'K');

  ExpectPage({{1004, 10, 150, 400, 300, u"미래시스템 갓등(232)"}, {1007, 390, 150, 400, 300, u"나도기획 빈차등"}},
             u"빈차등/갓등 종류를 선택하십시오\r\n현재 선택된 빈차등/갓등 : 미래시스템 갓등(232)");
  SavePng("wizard_light");
  Choose(1007);
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetLightDevice(), 1);

  ExpectPage({{1016, 10, 150, 400, 300, u"수동예약불가"}, {1017, 390, 150, 400, 300, u"수동예약가능"}},
             u"빈차등 수동예약가능 여부를 선택하십시오\r\n현재 선택된 가능 여부 : 가능");
  Choose(1016);
  // The flag runs against the caption: 1 means that manual reservation is not possible, as this
  // button says, and the prompt reads "가능" while it is 0.
  EXPECT_EQ(CDeviceConfig::GetInstance()->IsReTryLight(), 1);

  ExpectPage({{1005, 10, 150, 190, 300, u"후방 채널0"},
              {1006, 300, 150, 200, 300, u"후방 채널1"},
              {1008, 600, 150, 190, 300, u"후방 채널2"}},
             u"후방 채널을 선택하십시오\r\n현재 선택된 채널 : 0");
  SavePng("wizard_rear");
  Choose(1008);
  // Written at once: the launcher's file, the registry and the video driver's event.
  EXPECT_EQ(Hex(ReadHostFile(kLauncherIni)), "00 00 02 00 00 00 00 00");
  auto value = platform::RegistryRead(HKEY_LOCAL_MACHINE, u"SOFTWARE\\D4UZIZ", u"RearChannel");
  ASSERT_TRUE(value.has_value());
  // A four-byte value with the low byte first.
  EXPECT_EQ(Hex(value->bytes), "02 00 00 00");
  // A zero wait only looks: the event must already be set when the tap returns.
  EXPECT_EQ(WaitForSingleObject(hVideo, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(HostExists(kConfigIni)) << "saved only at the finish";

  ExpectPage({{1009, 10, 150, 400, 300, u"타코추출O"}, {1010, 390, 150, 400, 300, u"타코추출X"}},
             u"타코 추출 여부를 선택하십시오\r\n현재 선택된 추출여부 : 타코추출O");
  SavePng("wizard_tacho");
  // Shows that the meter program lived through the first four choices, so that its end below comes
  // from the last one.
  EXPECT_TRUE(meter.Running());
  Choose(1010);

  EXPECT_EQ(w.m_hWnd, nullptr) << "closed";
  // The values are raw bytes, not digits. Tacho's is a zero byte, so the expected text needs its
  // length of 64; without it the string would stop there.
  EXPECT_EQ(Hex(ReadHostFile(kConfigIni)),
            Hex(std::string("[DeviceConfig]\nMeterDevice\tK\nLightDevice\t\x01\nTacho\t\x00\nReTryLight\t\x01\n", 64)));
  EXPECT_EQ(m_parent->Take(), std::vector<Received>{Notified(3036, 10, 0)});
  EXPECT_FALSE(meter.Running()) << "the meter program was asked to end";
  EXPECT_EQ(FindWindowW(NULL, u"VelkMeter"), nullptr);
  CloseHandle(hVideo);
}

TEST_F(DeviceConfigWizardTest, ThePromptsNameTheCurrentValues) {
  // The letter 'A' gives the name on one line, though its button breaks it in two. 0 is named like
  // the first button, and an unknown letter leaves the name empty.
  struct Case {
    char meter;
    const char16_t* prompt;
  } cases[] = {
      {0, u"미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : 한국 미터기"},
      {'J', u"미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : 중앙 미터기"},
      {'A', u"미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : 아이온뱅크 미터기"},
      {'X', u"미터기 종류를 선택하십시오\r\n현재 선택된 미터기 : "},
  };
  for (const Case& c : cases) {
    CDeviceConfig::GetInstance()->SetMeterDevice(c.meter);
    EXPECT_EQ(std::u16string(Open().GetPrompt().GetString()), c.prompt);
    // Closes the window before the next case replaces the wizard, so two are never open together.
    m_wizard->SendMessage(UM_CLOSE, 0, 0);
  }
  // A light of no known kind, and a rear channel, reservation and extraction as they are now.
  CDeviceConfig::GetInstance()->SetLightDevice(7);
  // All are set before the wizard opens. Each page's choice changes only its own value, so the
  // later prompts still name what is set here, for example "불가" for the flag 1.
  CDeviceConfig::GetInstance()->SetReTryLight(1);
  CDeviceConfig::GetInstance()->SetTacho(0);
  CDeviceConfig::GetInstance()->SetRearChannel(1);
  CDeviceConfigDlg& w = Open();
  Choose(1000);
  EXPECT_EQ(std::u16string(w.GetPrompt().GetString()), u"빈차등/갓등 종류를 선택하십시오\r\n현재 선택된 빈차등/갓등 : ");
  Choose(1004);
  EXPECT_EQ(std::u16string(w.GetPrompt().GetString()), u"빈차등 수동예약가능 여부를 선택하십시오\r\n현재 선택된 가능 여부 : 불가");
  Choose(1017);
  EXPECT_EQ(std::u16string(w.GetPrompt().GetString()), u"후방 채널을 선택하십시오\r\n현재 선택된 채널 : 1");
  Choose(1005);
  EXPECT_EQ(std::u16string(w.GetPrompt().GetString()), u"타코 추출 여부를 선택하십시오\r\n현재 선택된 추출여부 : 타코추출X");
}

// Four choices lead to the last page, number 4 counting from 0. Closing there skips the finish: no
// DeviceConfig.ini, no message to the parent, and the meter program keeps running. Only the rear
// channel was already written.
TEST_F(DeviceConfigWizardTest, ClosedFromOutsideItKeepsItsChoicesInMemoryOnly) {
  velk::sim::FakeSibling meter("VelkMeter");
  ASSERT_TRUE(meter.Start()) << meter.Error();
  CDeviceConfigDlg& w = Open();
  Choose(1002);
  Choose(1004);
  Choose(1017);
  Choose(1006);
  EXPECT_EQ(w.GetPage(), 4);
  EXPECT_EQ(w.SendMessage(UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetMeterDevice(), 'J');
  EXPECT_FALSE(HostExists(kConfigIni));
  EXPECT_EQ(Hex(ReadHostFile(kLauncherIni)), "00 00 01 00 00 00 00 00") << "the rear channel took effect";
  EXPECT_TRUE(meter.Running());
  EXPECT_TRUE(m_parent->Take().empty());
}

TEST_F(DeviceConfigWizardTest, OnlyTheShownPageAnswersAndARefreshBringsItToTheFront) {
  CDeviceConfigDlg& w = Open();
  // A command of a later page's button, as no touch can give while it is hidden.
  w.SendMessage(WM_COMMAND, MAKEWPARAM(1010, BN_CLICKED), reinterpret_cast<LPARAM>(w.GetDlgItem(1010)->m_hWnd));
  // Had the command been taken, the extraction flag would be 0 and the wizard finished; instead it
  // stays on its first page.
  EXPECT_EQ(w.GetPage(), 0);
  EXPECT_EQ(CDeviceConfig::GetInstance()->IsTacho(), 1);

  // Created after the wizard and topmost as well, so it lies in front; the check below makes sure
  // that the refresh has something to change.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST, u"ServiceMap", u"Cover", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL,
                               NULL, NULL, NULL);
  ASSERT_EQ(platform::TopLevelWindows(true).front().hwnd, cover);
  w.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_EQ(platform::TopLevelWindows(true).front().hwnd, w.m_hWnd);
  DestroyWindow(cover);
}

}  // namespace
}  // namespace velk::test
