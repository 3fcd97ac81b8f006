// Waveform audio as the voice search uses it: one buffer recorded from the microphone file and
// played back, timed on the manual device clock.
#include <string>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/wave.h"
#include "support/DeviceTest.h"
#include "support/WavFile.h"

namespace {

using velk::test::PcmWav;

// 1,000 distinct bytes repeated: a cut or a shift shows.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

const WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

class WaveTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(1700000000000LL, 5000);
  }
  void TearDown() override {
    platform::test::UseRealClock();
    DeviceTest::TearDown();
  }
  void Microphone(const std::string& file) {
    WriteHostFile("\\mic.wav", file);
    WriteHostFile("\\platform.ini", "microphone = \\mic.wav\n");
    platform::test::SetDevice(root_, runtime_);
  }
  // Records into one buffer of `size` bytes for `ms` of device time; the header afterwards.
  WAVEHDR Record(std::string& buffer, DWORD ms) {
    HWAVEIN in = nullptr;
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    WAVEHDR h = {};
    h.lpData = buffer.data();
    h.dwBufferLength = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(waveInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(in, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    platform::test::AdvanceClock(ms);
    // A full buffer is done by itself; one being filled stays queued until the stop.
    const bool full = ms * 16 >= buffer.size();
    EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), full ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in), full ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING);
    if (full) return h;
    EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    return h;
  }
};

TEST_F(WaveTest, RecordingTakesTheMicrophoneFileAtSixteenThousandBytesASecond) {
  const std::string speech = Pattern(48000);  // 3 s
  Microphone(PcmWav(speech));
  struct Case {
    const char* name;
    size_t buffer;
    DWORD ms;
    DWORD recorded;
  } cases[] = {
      {"4 s into a long buffer: the file, then silence", 204800, 4000, 64000},
      {"1.5 s", 204800, 1500, 24000},
      {"nothing", 204800, 0, 0},
      {"a full buffer ends the recording", 32000, 4000, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(c.buffer, '\x55');
    WAVEHDR h = Record(buffer, c.ms);
    EXPECT_EQ(h.dwBytesRecorded, c.recorded);
    EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE);
    std::string heard = speech.substr(0, c.recorded);
    heard.resize(c.recorded, '\0');
    EXPECT_EQ(buffer.substr(0, c.recorded), heard) << "each recording hears the file from its start";
    EXPECT_EQ(buffer.substr(c.recorded), std::string(c.buffer - c.recorded, '\x55')) << "past the recording";
  }
}

TEST_F(WaveTest, MicrophoneMissingOrOfAnotherFormatIsSilence) {
  for (const std::string& file : {std::string(), PcmWav(Pattern(32000), 16000), std::string("RIFF....WAVE")}) {
    if (!file.empty()) Microphone(file);
    std::string buffer(32000, '\x55');
    WAVEHDR h = Record(buffer, 1000);
    EXPECT_EQ(h.dwBytesRecorded, 16000u);
    EXPECT_EQ(buffer.substr(0, 16000), std::string(16000, '\0'));
  }
}

TEST_F(WaveTest, OpenRefusesOtherFormatsCallbacksAndASecondMicrophone) {
  HWAVEIN in = nullptr, second = nullptr;
  WAVEFORMATEX stereo = kFormat;
  stereo.nChannels = 2;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &stereo, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(waveInOpen(&in, 3, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, 0x00030000), MMSYSERR_NOTSUPPORTED);
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInOpen(&second, 0, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  WAVEHDR h = {};
  std::string buffer(100, 0);
  h.lpData = buffer.data();
  h.dwBufferLength = 100;
  EXPECT_EQ(waveInAddBuffer(in, &h, sizeof h), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveTest, PlaybackKeepsTheTimingAndIsRecorded) {
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::string samples = Pattern(16000);  // 1 s
  WAVEHDR h = {};
  h.lpData = samples.data();
  h.dwBufferLength = 16000;
  ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
  platform::test::AdvanceClock(600);
  EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), WAVERR_STILLPLAYING);
  platform::test::AdvanceClock(400);
  EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags & WHDR_DONE, WHDR_DONE);

  // Cut short: paused at 300 ms, reset, unprepared, closed.
  ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
  platform::test::AdvanceClock(300);
  EXPECT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
  platform::test::AdvanceClock(5000);
  EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  auto played = platform::test::TakePlayedWaves();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].bytes, samples);
  EXPECT_EQ(played[0].writeTick, 5000u);
  EXPECT_EQ(played[0].playedMs, 1000u);
  EXPECT_EQ(played[1].writeTick, 6000u);
  EXPECT_EQ(played[1].playedMs, 300u);
  EXPECT_TRUE(platform::test::TakePlayedWaves().empty());
}

}  // namespace
