// The sound thread's announcements as the sound layer records them: which prompts, waited for or
// not, and when each started, on the manual clock. Requests reach it as the screens send them,
// UM_COMMAND UMC_PLAY_SOUND to the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "DialogLinkSupport.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::RecordingDlg;

// Lengths of the prompts the sequences use, each different so that a start tick tells which
// prompt was waited for.
struct Prompt {
  int id;
  DWORD ms;
};
constexpr Prompt kPrompts[] = {{1, 400}, {8, 450}, {71, 500}, {72, 300}, {73, 350},
                               {76, 600}, {77, 250}, {79, 550}, {81, 650}, {83, 700}};

// One sound as the layer recorded it: the prompt (0 for a stop), async or not, start offset.
struct Played {
  int id;
  bool async;
  DWORD atMs;
  bool operator==(const Played& o) const { return id == o.id && async == o.async && atMs == o.atMs; }
};

void PrintTo(const Played& p, std::ostream* os) {
  *os << "{" << p.id << (p.async ? " async" : " wait") << " @" << p.atMs << "}";
}

class SoundThreadTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(1709251200000LL, 0);
    for (const Prompt& p : kPrompts) WriteWav(p.id, p.ms);
    dlg_ = std::make_unique<RecordingDlg>();
    dlg_->m_hSoundEvent = CreateEventW(nullptr, FALSE, FALSE, u"VelkarisSoundEvent");
    thread_ = CreateThread(nullptr, 0, CVelkarisDlg::ThreadSoundPlay, dlg_.get(), 0, nullptr);
  }
  void TearDown() override {
    // The way OnDestroy ends it: the stop flag, then the event.
    dlg_->m_bStop = 1;
    SetEvent(dlg_->m_hSoundEvent);
    EXPECT_EQ(WaitForSingleObject(thread_, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread_, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread_);
    CloseHandle(dlg_->m_hSoundEvent);
    dlg_->m_hSoundEvent = nullptr;
    dlg_.reset();
    DeviceTest::TearDown();
  }

  // A PCM WAV of 8,000 Hz, mono, 16 bits lasting ms.
  void WriteWav(int id, DWORD ms) {
    uint32_t data = ms * 16;
    std::string w = "RIFF" + Le32(36 + data) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(16000) +
                    Le16(2) + Le16(16) + "data" + Le32(data) + std::string(data, '\0');
    WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_" + std::to_string(id) + ".wav", w);
  }
  static std::string Le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
  static std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

  // Asks for a sequence and lets the device run for 10 s; what played, relative to the request.
  std::vector<Played> Play(int sequence) {
    platform::test::TakePlayedSounds();
    DWORD start = GetTickCount();
    SendMessageW(dlg_->m_hWnd, 3036, 36, sequence);
    Sleep(10000);
    std::vector<Played> out;
    for (const platform::test::PlayedSound& s : platform::test::TakePlayedSounds()) {
      int id = 0;
      size_t at = s.path.rfind(u"call_");
      if (at != std::u16string::npos)
        for (size_t i = at + 5; i < s.path.size() && s.path[i] >= u'0' && s.path[i] <= u'9'; ++i)
          id = id * 10 + (s.path[i] - u'0');
      out.push_back({id, (s.flags & SND_ASYNC) != 0, s.startTick - start});
    }
    return out;
  }

  std::unique_ptr<RecordingDlg> dlg_;
  HANDLE thread_ = nullptr;
};

struct SequenceCase {
  const char* name;
  int sequence;
  std::vector<Played> played;
};

// Every prompt but the last is waited for; the pauses come after the prompt ends.
TEST_F(SoundThreadTest, SequencesPlayTheirPromptsInTurn) {
  const SequenceCase cases[] = {
      {"1", 1, {{1, false, 0}, {72, true, 500}}},
      {"71", 71, {{71, false, 0}, {72, true, 600}}},
      {"76", 76, {{76, false, 0}, {72, false, 700}, {77, true, 1300}}},
      {"79", 79, {{79, false, 0}, {72, true, 650}}},
      {"81", 81, {{81, false, 0}, {72, true, 750}}},
      {"83", 83, {{83, false, 0}, {72, true, 800}}},
      {"1008 after a T call's boarding", 1008, {{8, false, 0}, {73, true, 550}}},
      {"a number without a sequence", 2, {}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Play(c.sequence), c.played);
    EXPECT_EQ(dlg_->m_nSoundId.load(), 0);
  }
}

// A missing prompt stops what plays and the sequence goes on (its pause kept).
TEST_F(SoundThreadTest, AMissingPromptIsAStop) {
  std::remove(HostPath("\\ResidentFlash\\Velkaris\\sound\\call_72.wav").c_str());
  EXPECT_EQ(Play(71), (std::vector<Played>{{71, false, 0}, {0, true, 600}}));
  std::remove(HostPath("\\ResidentFlash\\Velkaris\\sound\\call_76.wav").c_str());
  EXPECT_EQ(Play(76), (std::vector<Played>{{0, false, 0}, {0, false, 100}, {77, true, 400}}));
}

// A request that arrives while a sequence plays replaces the number, and the end of the running
// sequence clears it: the second announcement is dropped.
TEST_F(SoundThreadTest, ARequestDuringASequenceIsDropped) {
  platform::test::TakePlayedSounds();
  DWORD start = GetTickCount();
  SendMessageW(dlg_->m_hWnd, 3036, 36, 76);
  Sleep(200);
  SendMessageW(dlg_->m_hWnd, 3036, 36, 1);
  Sleep(10000);
  std::vector<DWORD> starts;
  for (const platform::test::PlayedSound& s : platform::test::TakePlayedSounds()) starts.push_back(s.startTick - start);
  EXPECT_EQ(starts, (std::vector<DWORD>{0, 700, 1300}));
  EXPECT_EQ(dlg_->m_nSoundId.load(), 0);
}

}  // namespace
