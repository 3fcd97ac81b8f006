// The voice destination search as the voice-search thread runs it: the microphone file
// recorded on the manual clock, coded, sent to velk-voice and the places it answers kept in
// "VoiceResult.dat"; the place records and the dispatch place lists with the fixtures that show
// their edges; each server step failing as the server's faults make it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CPoiRecord.h"
#include "CVoiceData.h"
#include "NetTestSupport.h"
#include "support/WavFile.h"
#include "voice/VoiceServer.h"

namespace {

using velk::test::NetTest;

const char kFolder[] = "\\ResidentFlash\\Velkaris";
const char kFile[] = "\\ResidentFlash\\Velkaris\\VoiceResult.dat";


// Three seconds of two gliding tones under a syllable-like envelope, at 8 kHz.
std::vector<int16_t> Speech() {
  std::vector<int16_t> s(24000);
  const double kPi = 3.14159265358979;
  double a = 0, b = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / 8000.0;
    // The phase is summed sample by sample instead of computed as frequency times t, so the tone
    // stays continuous while its pitch glides: here between 40 and 400 Hz, below between 400 and
    // 1400 Hz.
    a += 2 * kPi * (220 + 180 * std::sin(2 * kPi * 0.7 * t)) / 8000;
    b += 2 * kPi * (900 + 500 * std::sin(2 * kPi * 1.3 * t)) / 8000;
    double env = 0.2 + 0.8 * std::fabs(std::sin(2 * kPi * 2.5 * t));
    // The envelope peaks at 1.0, so the sum stays within 7000 + 3000 = 10000 and the cast to
    // int16_t cannot overflow.
    s[i] = static_cast<int16_t>(env * (7000 * std::sin(a) + 3000 * std::sin(b)));
  }
  return s;
}

// A VoiceResult.dat record written from the layout: head digits, then the address, NUL-filled.
std::string Record(const std::string& lon, const std::string& lat, const std::string& len, const std::string& text,
                   const std::string& id = std::string(11, '\0')) {
  // The head is 11 + 7 + 7 + 3 = 28 bytes, which leaves 1000 for the text. Nothing here pads the
  // parts, so a caller passes shorter numbers with their NULs, such as "36000" plus two; otherwise
  // the later fields shift.
  std::string r = id + lon + lat + len + text;
  r.resize(1028, '\0');
  return r;
}

class VoiceDataTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    MakeHostDir(kFolder);
  }
  // The voice server on its port through the endpoint map, the microphone file in the device.
  void UseServer(uint16_t port) {
    WriteHostFile("\\mic.wav", velk::test::PcmWav(Speech()));
    UsePlatformIni("microphone = \\mic.wav\nendpoint.127.0.0.1.port.12000 = " + std::to_string(port) + "\n");
  }
  void Load(CVoiceData& v) { v.LoadVoiceResult(_T("\\ResidentFlash\\Velkaris"), _T("VoiceResult.dat")); }
  // Records `ms` of the microphone and codes it.
  void RecordAndConvert(CVoiceData& v, DWORD ms) {
    ASSERT_EQ(v.RecordStart(), 1);
    // The clock sets how much is recorded: 4000 ms give 4 x 8000 samples of two bytes, 64000 bytes
    // of PCM, and 16000 bytes once coded at four bits a sample.
    platform::test::AdvanceClock(ms);
    ASSERT_EQ(v.RecordStop(), 1);
    ASSERT_EQ(v.ConvertVoiceData(), 1);
  }
};

TEST_F(VoiceDataTest, PlaceRecordsReadEachFieldWithinItsWidth) {
  CPoiRecord r;
  // Full-width coordinates without a NUL between them, a 3-digit text length.
  const std::string head = std::string("ABCDEFGHIJK") + "4571208" "1352394" "005";
  // Parse returns the bytes the record takes, 28 + 5 = 33 of the 37 given; "more" is left alone.
  EXPECT_EQ(r.Parse((head + "xyzzy" "more").data(), 37), 33);
  EXPECT_EQ(r.GetLongitude(), 4571208);
  EXPECT_EQ(r.GetLatitude(), 1352394);
  EXPECT_STREQ(r.GetAddress(), "xyzzy");
  EXPECT_EQ(std::string(r.GetData(), 33), head + "xyzzy");

  struct Case {
    const char* name;
    std::string bytes;
    // What Parse returns. It follows from the length field even when the text is missing: 30 bytes
    // given with length 005 still yield 33, with an empty address. Under 28 bytes it is 0 and the
    // fields stay zero.
    int used;
    int lon, lat;
    std::string address;
  } cases[] = {
      {"shorter numbers end in a NUL", std::string(11, 'x') + std::string("12345\0\0", 7) + std::string("678\0\0\0\0", 7) +
                                           std::string("02\0", 3) + "ab",
       30, 12345, 678, "ab"},
      {"text length 0: 28 bytes, no address", head.substr(0, 25) + "000" + "tail", 28, 4571208, 1352394, ""},
      {"text past the given bytes is not copied", head + "xy", 33, 4571208, 1352394, ""},
      {"fewer than 28 bytes", head.substr(0, 27), 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoiRecord p;
    EXPECT_EQ(p.Parse(c.bytes.data(), static_cast<int>(c.bytes.size())), c.used);
    EXPECT_EQ(p.GetLongitude(), c.lon);
    EXPECT_EQ(p.GetLatitude(), c.lat);
    EXPECT_EQ(std::string(p.GetAddress()), c.address);
  }

  CPoiRecord s;
  // 10000000 has eight digits and the coordinate fields hold seven, so SetPoi refuses it in either
  // place and leaves all 1028 bytes zero.
  EXPECT_EQ(s.SetPoi("abc", 3, 10000000, 5), 0);
  EXPECT_EQ(s.SetPoi("abc", 3, 5, 10000000), 0);
  EXPECT_EQ(std::string(s.GetData(), 1028), std::string(1028, '\0'));
  const std::string text(150, 'T');
  EXPECT_EQ(s.SetPoi(text.data(), 150, 9999999, 36000), 1);
  EXPECT_EQ(std::string(s.GetData(), 1028), Record("9999999", std::string("36000\0\0", 7), "150", text));
}

TEST_F(VoiceDataTest, DispatchPlaceListsTakeOnlyPlacesThatLieWithinTheData) {
  // One place: text length, text, longitude and latitude big-endian.
  auto place = [](const std::string& text, const std::string& lonLat) {
    return std::string(1, static_cast<char>(text.size())) + text + velk::test::Bytes(lonLat);
  };
  const std::string seoul = place("AB", "00 45 c0 48  00 14 a2 ca");  // 4571208, 1352394
  const std::string far = place("C", "00 98 96 80  00 00 00 01");     // 10,000,000: out of range
  // The data is a letter, a count byte and the places. A place is taken when at least one more
  // byte follows it, so two places that end exactly with the data give a count of 1, and a lone
  // one gives count 0 and result 0.
  struct Case {
    const char* name;
    std::string data;
    int result;
    int count;
  } cases[] = {
      {"one place and a byte after it", std::string("A\x01") + seoul + "!", 1, 1},
      {"the last place ends at the end of the data", std::string("A\x02") + seoul + seoul, 1, 1},
      {"the only place ends at the end of the data", std::string("A\x01") + seoul, 0, 0},
      {"a place with a coordinate out of range counts, empty", std::string("A\x02") + far + seoul + "!", 1, 2},
      {"text longer than the data", std::string("A\x01") + "\xff" "abc", 0, 0},
      {"count byte only", std::string("A\x05"), 0, 0},
      {"one byte", std::string("A"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Load would otherwise bring in the file the previous case saved, and a refused list would not
    // show a count of 0.
    std::remove(HostPath(kFile).c_str());
    CVoiceData v;
    Load(v);
    EXPECT_EQ(v.SetCallPoiResult(c.data.data(), static_cast<unsigned>(c.data.size())), c.result);
    EXPECT_EQ(v.GetPoiCount(), c.count);
  }

  CVoiceData v;
  Load(v);
  // \x1e is 30, above the 20 places that are kept; the rest of the list is dropped without failing
  // the call.
  std::string thirty = "B\x1e";
  for (int i = 0; i < 30; ++i) thirty += seoul;
  thirty += "!";
  EXPECT_EQ(v.SetCallPoiResult(thirty.data(), static_cast<unsigned>(thirty.size())), 1);
  EXPECT_EQ(v.GetPoiCount(), 20);
  std::string file = ReadHostFile(kFile);
  ASSERT_EQ(file.size(), 20u * 1028);
  // A length from a dispatch list is stored as plain digits and NULs, "2", not as "002", and the
  // id stays all NUL.
  EXPECT_EQ(file.substr(19 * 1028, 1028), Record("4571208", "1352394", std::string("2\0\0", 3), "AB"));

  const std::string two = std::string("A\x02") + far + seoul + "!";
  // The second list replaces the first: the file shrinks from 20 records to 2. The place out of
  // range keeps its slot as an all-zero record, so the one after it stays at index 1.
  EXPECT_EQ(v.SetCallPoiResult(two.data(), static_cast<unsigned>(two.size())), 1);
  file = ReadHostFile(kFile);
  ASSERT_EQ(file.size(), 2u * 1028);
  EXPECT_EQ(file.substr(0, 1028), std::string(1028, '\0'));
  CPoiRecord p;
  v.GetPoi(&p, -1);
  EXPECT_EQ(std::string(p.GetData(), 1028), std::string(1028, '\0'));
  v.GetPoi(&p, 1);
  EXPECT_EQ(p.GetLongitude(), 4571208);
}

TEST_F(VoiceDataTest, LoadTakesWholeRecordsUpToTwenty) {
  struct Case {
    const char* name;
    size_t records;
    size_t extra;
    int count;
  } cases[] = {{"two and a cut third", 2, 500, 2}, {"none", 0, 0, 0}, {"twenty-two", 22, 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    // Record i has longitude 1234510 + i, so the check below can tell which one came last: with 22
    // in the file, the twentieth, 1234529, is the last one held.
    for (size_t i = 0; i < c.records; ++i) file += Record("12345" + std::to_string(10 + i), "1352394", "003", "abc");
    file += std::string(c.extra, 'z');
    WriteHostFile(kFile, file);
    CVoiceData v;
    Load(v);
    EXPECT_EQ(v.GetPoiCount(), c.count);
    if (c.count) {
      CPoiRecord p;
      v.GetPoi(&p, c.count - 1);
      EXPECT_EQ(p.GetLongitude(), 1234510 + c.count - 1);
      EXPECT_STREQ(p.GetAddress(), "abc");
    }
  }
  CPoiRecord r;
  r.SetPoi("x", 1, 1, 1);
  CVoiceData missing;
  missing.LoadVoiceResult(_T("\\ResidentFlash\\Velkaris"), _T("NoSuch.dat"));
  EXPECT_EQ(missing.GetPoiCount(), 0);
}

TEST_F(VoiceDataTest, SearchAgainstTheVoiceServerBringsBackItsPlaces) {
  velk::sim::VoiceServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  UseServer(server.Port());
  CVoiceData v;
  Load(v);
  v.SetPhoneNumber("01012345678", 11);
  v.SetPhoneNumber("01099999999", 11);  // kept once
  // Six digits do not fit the five-byte city field, so the code stays empty.
  v.SetCityCode(100000);
  EXPECT_STREQ(v.GetCityCode(), "");
  v.SetCityCode(11000);
  EXPECT_STREQ(v.GetCityCode(), "11000");

  // The microphone file lasts three seconds, so the fourth second is recorded as silence.
  RecordAndConvert(v, 4000);
  EXPECT_EQ(v.GetPcmBytes(), 64000);
  EXPECT_EQ(v.GetAdpcmBytes(), 16000);
  // The recording plays back over the whole buffer until stopped.
  ASSERT_EQ(v.PlayStart(), 1);
  platform::test::AdvanceClock(3000);
  ASSERT_EQ(v.PlayStop(), 1);
  auto played = platform::test::TakePlayedWaves();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].bytes.size(), 204800u);
  EXPECT_EQ(played[0].bytes.substr(0, 64000), std::string(reinterpret_cast<const char*>(v.GetPcm()), 64000));
  EXPECT_EQ(played[0].playedMs, 3000u);

  ASSERT_EQ(v.Connect(), 1);
  EXPECT_EQ(v.ReqMchInfo(), 1);
  EXPECT_EQ(v.ReqAdpcm(), 1);
  EXPECT_EQ(v.ReqPoi(), 1);
  EXPECT_EQ(v.DisConnect(), 1);
  EXPECT_STREQ(v.GetCityCode(), "");

  // The server notes requests while the test runs on, so the test waits for them. One 0001, 16000
  // / 4000 = 4 chunks of 0002 and one 0013 make six.
  ASSERT_TRUE(server.WaitForRecords(6, std::chrono::seconds(5)));
  auto r = server.Records();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].code, "0001");
  EXPECT_EQ(r[0].phone, "01012345678");
  EXPECT_EQ(r[0].kind, '1');
  EXPECT_EQ(r[0].cityFlag, 'Y');
  EXPECT_EQ(r[0].city, "11000");
  // The flag is 1 while more chunks follow and 0 on the last.
  const char more[] = "1110";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[1 + i].code, "0002");
    EXPECT_EQ(r[1 + i].more, more[i]) << i;
    EXPECT_EQ(r[1 + i].dataBytes, 4000u) << i;
  }
  EXPECT_EQ(r[5].code, "0013");

  // What the server decoded is the microphone's speech, then silence.
  const std::vector<int16_t> speech = Speech();
  const std::vector<int16_t> heard = server.LastHeard();
  ASSERT_EQ(heard.size(), 32000u);
  double signal = 0, noise = 0;
  // Samples are compared at equal positions, so a recording shifted in time fails as well as a
  // noisy one; 20 dB means an error power of a hundredth of the signal's.
  for (size_t i = 0; i < speech.size(); ++i) {
    signal += double(speech[i]) * speech[i];
    noise += (double(speech[i]) - heard[i]) * (double(speech[i]) - heard[i]);
  }
  const double snr = 10 * std::log10(signal / noise);
  EXPECT_GT(snr, 20.0) << "G.726-32 keeps speech well above 20 dB";
  double tail = 0;
  // 400 samples, 50 ms, are skipped while the adaptive decoder settles; the mean runs over the
  // other 7600.
  for (size_t i = speech.size() + 400; i < heard.size(); ++i) tail += std::fabs(heard[i]);
  EXPECT_LT(tail / (heard.size() - speech.size() - 400), 50.0) << "silence after the speech";

  ASSERT_EQ(v.GetPoiCount(), 4);
  CPoiRecord p;
  v.GetPoi(&p, 0);
  EXPECT_EQ(p.GetLongitude(), 4571208);
  EXPECT_EQ(p.GetLatitude(), 1352394);
  EXPECT_STREQ(p.GetAddress(), "서울특별시 중구 세종대로 110 서울특별시청");
  v.GetPoi(&p, 3);
  EXPECT_EQ(p.GetLongitude(), 4573310);
  EXPECT_STREQ(p.GetAddress(), "서울특별시 강남구 테헤란로 152 강남파이낸스센터");
  const std::string file = ReadHostFile(kFile);
  ASSERT_EQ(file.size(), 4u * 1028);
  // The length field counts bytes: 14 Hangul syllables of two bytes plus 7 spaces and digits are
  // 35. The same text in UTF-8 would take 49, so the literals here must be compiled in a two-byte
  // Korean encoding.
  EXPECT_EQ(file.substr(1028, 1028), Record("4571172", "1352866", "035", "서울특별시 종로구 사직로 161 경복궁", "P0000000002"));
}

TEST_F(VoiceDataTest, EachFailedStepEndsWithZeroAndKeepsWhatItShould) {
  velk::sim::VoiceServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  UseServer(server.Port());
  const std::string held = Record("4571208", "1352394", "003", "old");
  struct Case {
    const char* name;
    const char* fault;
    // Expected return of each step; -1 marks a step that is not reached.
    int mch, adpcm, poi;
    int places;        // held in memory afterwards
    // Memory and file can part ways: result 2 empties the places in memory but leaves the file,
    // while a successful answer without places changes the file too.
    bool fileKept;     // VoiceResult.dat still the old one
  } cases[] = {
      {"terminal information refused", "fault 1 result", 0, -1, -1, 1, true},
      {"a chunk's reply cut short", "fault 2 close-mid-reply 3", 1, 0, -1, 1, true},
      {"a place reply whose lengths lie", "fault 13 lie", 1, 1, 0, 1, true},
      {"no places found", "fault 13 result 2", 1, 1, 0, 0, true},
      {"a place reply cut short", "fault 13 close-mid-reply 20", 1, 1, 0, 1, true},
      {"nothing found", "places none", 1, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(kFile, held);
    server.Execute("clear");
    // One server serves all the cases, so the place list is put back to its default before a case
    // sets its own fault.
    server.Execute("places default");
    ASSERT_EQ(server.Execute(c.fault), "ok");
    CVoiceData v;
    Load(v);
    v.SetPhoneNumber("01012345678", 11);
    // Two seconds make 8000 coded bytes, which is two chunks.
    RecordAndConvert(v, 2000);
    ASSERT_EQ(v.Connect(), 1);
    int step = v.ReqMchInfo();
    EXPECT_EQ(step, c.mch);
    if (step && c.adpcm >= 0) {
      step = v.ReqAdpcm();
      EXPECT_EQ(step, c.adpcm);
      if (step && c.poi >= 0) {
        EXPECT_EQ(v.ReqPoi(), c.poi);
      }
    }
    v.DisConnect();
    EXPECT_EQ(v.GetPoiCount(), c.places);
    EXPECT_EQ(ReadHostFile(kFile) == held, c.fileKept);
  }
  // Nothing sent without a recording; a server that never answers fails the step in 60 s.
  CVoiceData silent;
  Load(silent);
  EXPECT_EQ(silent.ConvertVoiceData(), 0);
  EXPECT_EQ(silent.ReqAdpcm(), 0);
  ASSERT_EQ(server.Execute("fault 13 stall"), "ok");
  ASSERT_EQ(silent.Connect(), 1);
  int poi = -1;
  // The call runs while the manual clock moves, up to 62000 ms, so a 60-second wait ends within
  // the limit; poi starts at -1 to tell a call that never returned from one that failed.
  const DWORD took = velk::test::RunAdvancing([&] { poi = silent.ReqPoi(); }, 62000);
  EXPECT_EQ(poi, 0);
  EXPECT_GE(took, 60000u);
  silent.DisConnect();
}

TEST_F(VoiceDataTest, ConnectFailsWithALogLineWhenNoServerListens) {
  UseServer(ClosedPort());
  CVoiceData v;
  int result = -1;
  velk::test::RunAdvancing([&] { result = v.Connect(); }, 30000);
  EXPECT_EQ(result, 0);
  EXPECT_NE(Log().find("CVoiceData::Connect"), std::string::npos) << Log();
}

}  // namespace
