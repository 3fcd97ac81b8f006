// The GPS reader over a scripted "MiddleWare.dll": fixes and their absence reaching the track,
// the terminal clock set from the GPS time, bad dates, the first-fix notices to a stand-in main
// window, the failures that end the program, and the device's own middleware end to end.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCallData.h"
#include "CCallRZ4.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "FreshGlobals.h"
#include "SiblingMessages.h"
#include "UserMessages.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

// 2020-01-01 00:00:00 UTC: the device clock before the GPS sets it.
constexpr int64_t kBootMs = 1577836800000LL;
// 2026-03-01 12:34:56 UTC in seconds since 1970.
constexpr DWORD kGpsSeconds = 1772368496u;

struct Record {
  int fix;
  int year, month, day, hour, minute, second;
  double lat, lon, knots;
};

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutLeDouble(unsigned char* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The scripted receiver: one record a call, then no fix; counts the calls.
struct Script {
  std::mutex mu;
  std::deque<Record> records;
  int calls = 0;
} g_script;

int ScriptedGetGpsData(void* p) {
  auto* rec = static_cast<unsigned char*>(p);
  std::memset(rec, 0x5A, 88);  // the reader must not rely on bytes it was not given
  std::lock_guard<std::mutex> lock(g_script.mu);
  ++g_script.calls;
  Record r{};
  if (!g_script.records.empty()) {
    r = g_script.records.front();
    g_script.records.pop_front();
  }
  PutLe32(rec, static_cast<uint32_t>(r.fix));
  const int fields[6] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
  for (int i = 0; i < 6; ++i) PutLe32(rec + 4 + 4 * i, static_cast<uint32_t>(fields[i]));
  PutLeDouble(rec + 32, r.lat);
  PutLeDouble(rec + 40, r.lon);
  PutLeDouble(rec + 56, r.knots);
  return 1;
}

const Record kNoFix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A fix `offset` seconds after 2026-03-01 12:34:56 UTC.
Record Fix(int offset, double lat = 37.5665, double lon = 126.978) {
  const int s = 34 * 60 + 56 + offset;
  return Record{1, 2026, 3, 1, 12, s / 60, s % 60, lat, lon, 30.0};
}

struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
};

class GpsReaderTest : public velk::test::DeviceTest {
 protected:
  // The device's own provider, taken before any test puts a scripted one in its place.
  static void* BuiltInGetGpsData() {
    static void* const p = [] {
      HMODULE h = LoadLibraryW(u"MiddleWare.dll");
      void* f = h ? reinterpret_cast<void*>(GetProcAddressW(h, u"GetGpsData")) : nullptr;
      if (h) FreeLibrary(h);
      return f;
    }();
    return p;
  }
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_NE(BuiltInGetGpsData(), nullptr);
    // What the reader feeds is the process's: each test starts from a process that saw no fix.
    velk::test::FreshProgramGlobals();
    {
      std::lock_guard<std::mutex> lock(g_script.mu);
      g_script.records.clear();
      g_script.calls = 0;
    }
    platform::test::UseManualClock(kBootMs);
    platform::test::SetClockAutoJump(false);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GpsOwner";
    RegisterClassW(&wc);
    owner_ = CreateWindowExW(0, u"GpsOwner", u"Owner", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    StopReader();
    platform::test::SetCreateThreadFailure({});
    platform::RegisterModuleProvider("MiddleWare.dll", {{"GetGpsData", BuiltInGetGpsData()}});
    DestroyWindow(owner_);
    DeviceTest::TearDown();
  }
  // Release waits for ThreadGPS, which sleeps on the manual clock: let the clock move by itself.
  void StopReader() {
    platform::test::SetClockAutoJump(true);
    delete reader_;
    reader_ = nullptr;
    platform::test::SetClockAutoJump(false);
  }
  void UseScript(std::vector<Record> records) {
    std::lock_guard<std::mutex> lock(g_script.mu);
    g_script.records.assign(records.begin(), records.end());
    platform::RegisterModuleProvider("MiddleWare.dll", {{"GetGpsData", reinterpret_cast<void*>(&ScriptedGetGpsData)}});
  }
  static int Calls() {
    std::lock_guard<std::mutex> lock(g_script.mu);
    return g_script.calls;
  }
  // Messages posted to the stand-in main window since the last call.
  std::vector<Posted> TakePosted() {
    std::vector<Posted> out;
    MSG m;
    while (PeekMessageW(&m, owner_, 0, 0, PM_REMOVE)) out.push_back(Posted{m.message, m.wParam, m.lParam});
    return out;
  }
  static std::vector<CGpsPoint> Track() {
    EnterCriticalSection(&g_csGpsTrack);
    std::vector<CGpsPoint> out;
    for (int i = 0; i < g_GpsTrack.GetCount(); ++i) out.push_back(g_GpsTrack.GetPoint(i));
    LeaveCriticalSection(&g_csGpsTrack);
    return out;
  }
  static int64_t UtcSeconds() { return platform::DeviceUtcMs() / 1000; }

  HWND owner_ = nullptr;
  CCallRZ4* reader_ = nullptr;
};

const std::vector<Posted> kFirstFixNotices = {{3036, 34, 0}, {2028, 11, 0}};

TEST_F(GpsReaderTest, NoFixFromStartTouchesNothing) {
  UseScript({kNoFix, kNoFix, kNoFix});
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(999);
  EXPECT_EQ(Calls(), 0) << "the first poll waits a second";
  platform::test::AdvanceClock(3001);
  EXPECT_EQ(Calls(), 4) << "one poll a second";
  EXPECT_TRUE(Track().empty());
  EXPECT_EQ(UtcSeconds(), kBootMs / 1000 + 4) << "the clock is not set";
  float lon = -1, lat = -1;
  reader_->GetPosition(&lon, &lat);
  EXPECT_EQ(lon, 0.0f);
  EXPECT_EQ(lat, 0.0f);
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(g_CallData.IsTerminalTimeSet(), 0);
}

TEST_F(GpsReaderTest, FixesFeedTrackClockPositionAndNoticeOnce) {
  UseScript({Fix(0), kNoFix, Fix(2, 37.57, 126.98), kNoFix, Fix(4, 37.58, 126.99)});
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(1000);
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(TakePosted(), kFirstFixNotices);
  EXPECT_EQ(UtcSeconds(), kGpsSeconds) << "the clock follows the satellites";
  EXPECT_EQ(reader_->GetLatitude(), 37.5665f);
  EXPECT_EQ(reader_->GetLongitude(), 126.978f);

  platform::test::AdvanceClock(1000);  // the fix is lost: the position stays
  EXPECT_EQ(reader_->GetLatitude(), 37.5665f);
  EXPECT_EQ(reader_->GetLongitude(), 126.978f);
  platform::test::AdvanceClock(3000);  // regained, lost, regained: no second notice
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(reader_->GetLatitude(), 37.58f);
  EXPECT_EQ(reader_->GetLongitude(), 126.99f);

  std::vector<CGpsPoint> track = Track();
  ASSERT_EQ(track.size(), 5u);
  const LONG fix[] = {1, 0, 1, 0, 1};
  for (size_t i = 0; i < track.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(track[i].m_dwTime, kGpsSeconds + i) << "a no-fix point one second after the fix";
    EXPECT_EQ(track[i].m_nFix, fix[i]);
    EXPECT_EQ(track[i].m_nSpeed, 0) << "the record's 30 knots are not passed on";
  }
  // Bessel positions in 1/36000 degree: near the WGS84 input, latitude and longitude not swapped.
  EXPECT_NEAR(track[0].m_nLat, 37.5665 * 36000, 360);
  EXPECT_NEAR(track[0].m_nLon, 126.978 * 36000, 360);
  EXPECT_EQ(track[1].m_nLat, track[0].m_nLat) << "a no-fix point repeats the last position";

  // Another reader of the same process: the first fix was already told.
  StopReader();
  UseScript({Fix(10)});
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(1000);
  EXPECT_TRUE(TakePosted().empty());
}

// The main window answers the first-fix notice with the launcher's GPS flag, read from the
// reader's position at once on its own thread: by then the position must hold the fix.
std::atomic<CCallRZ4*> g_noticeReader{nullptr};
std::atomic<int> g_noticeSeen{0};
std::atomic<float> g_noticeLat{-1.0f};

LRESULT CALLBACK NoticeOwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 2028 && wParam == 11) {
    g_noticeLat = g_noticeReader.load()->GetLatitude();
    g_noticeSeen = 1;
    return 0;
  }
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

TEST_F(GpsReaderTest, FirstFixNoticeFindsThePositionStored) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NoticeOwnerProc;
  wc.lpszClassName = u"GpsNoticeOwner";
  RegisterClassW(&wc);
  std::atomic<HWND> owner{nullptr};
  std::thread ui([&owner] {
    HWND h = CreateWindowExW(0, u"GpsNoticeOwner", u"NoticeOwner", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    owner = h;
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(h);
  });
  platform::test::SetClockAutoJump(true);
  while (owner.load() == nullptr) Sleep(1);
  platform::test::SetClockAutoJump(false);

  UseScript({Fix(0)});
  reader_ = new CCallRZ4(owner.load());
  g_noticeReader = reader_;
  platform::test::AdvanceClock(1000);
  platform::test::SetClockAutoJump(true);
  while (g_noticeSeen.load() == 0) Sleep(1);  // bounded by the test's time-out
  EXPECT_EQ(g_noticeLat.load(), 37.5665f);
  PostThreadMessageW(GetWindowThreadProcessId(owner.load(), NULL), WM_QUIT, 0, 0);
  ui.join();
  platform::test::SetClockAutoJump(false);
}

TEST_F(GpsReaderTest, BadDatesSetNoClockAndAddNoPoint) {
  struct Case {
    const char* name;
    Record rec;
  } cases[] = {
      {"month 13", {1, 2026, 13, 1, 12, 0, 0, 37.5, 127.0, 0}},
      {"April 31", {1, 2026, 4, 31, 12, 0, 0, 37.5, 127.0, 0}},
      {"February 29 of 2026", {1, 2026, 2, 29, 12, 0, 0, 37.5, 127.0, 0}},
      {"day 0", {1, 2026, 3, 0, 12, 0, 0, 37.5, 127.0, 0}},
      {"hour 24", {1, 2026, 3, 1, 24, 0, 0, 37.5, 127.0, 0}},
      {"second 60", {1, 2026, 3, 1, 12, 0, 60, 37.5, 127.0, 0}},
      {"negative minute", {1, 2026, 3, 1, 12, -1, 0, 37.5, 127.0, 0}},
      {"five-digit year", {1, 20261, 3, 1, 12, 0, 0, 37.5, 127.0, 0}},
      {"all zero", {1, 0, 0, 0, 0, 0, 0, 37.5, 127.0, 0}},
      {"huge day", {1, 2026, 3, 1000000, 12, 0, 0, 37.5, 127.0, 0}},
  };
  std::vector<Record> script;
  for (const Case& c : cases) script.push_back(c.rec);
  UseScript(script);
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(1000);
  EXPECT_EQ(TakePosted(), kFirstFixNotices) << "the fix flag alone makes a first fix";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Track().empty());
    EXPECT_EQ(g_CallData.IsTerminalTimeSet(), 0);
    EXPECT_EQ(reader_->GetLatitude(), 37.5f) << "the position is good";
    platform::test::AdvanceClock(1000);
  }
  EXPECT_EQ(UtcSeconds(), kBootMs / 1000 + 1 + static_cast<int64_t>(std::size(cases)));
  // Leap day of a leap year is a date.
  UseScript({{1, 2028, 2, 29, 23, 59, 59, 37.5, 127.0, 0}});
  platform::test::AdvanceClock(1000);
  ASSERT_EQ(Track().size(), 1u);
  EXPECT_EQ(Track()[0].m_dwTime, 1835481599u);
  EXPECT_EQ(UtcSeconds(), 1835481599);
}

TEST_F(GpsReaderTest, ReleaseStopsPollingAndFreesTheLibrary) {
  UseScript({});
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(2000);
  EXPECT_EQ(Calls(), 2);
  platform::test::SetClockAutoJump(true);
  reader_->Release();
  platform::test::SetClockAutoJump(false);
  EXPECT_EQ(reader_->m_hThread, nullptr);
  EXPECT_EQ(reader_->m_hLibrary, nullptr);
  platform::test::AdvanceClock(5000);
  EXPECT_EQ(Calls(), 2);
  reader_->Release();  // again, as the destructor does
  EXPECT_TRUE(TakePosted().empty());
}

TEST_F(GpsReaderTest, MissingLibraryFunctionOrThreadEndsTheProgram) {
  struct Case {
    const char* name;
    bool provider, function, thread;
  } cases[] = {
      {"no MiddleWare.dll", false, true, true},
      {"no GetGpsData", true, false, true},
      {"no thread", true, true, false},
  };
  // Logging on, line by line, so each case's line can be read back.
  LogLineByLine();
  CLogWriter::Instance()->LoadSwitches();
  const std::string log = "\\ResidentFlash\\Log\\velkaris-2020010109.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logged = ReadHostFile(log).size();
    platform::UnregisterModuleProvider("MiddleWare.dll");
    if (c.provider) {
      std::map<std::string, void*> symbols = {{"GetGpsDataEx", reinterpret_cast<void*>(&ScriptedGetGpsData)}};
      if (c.function) symbols["GetGpsData"] = reinterpret_cast<void*>(&ScriptedGetGpsData);
      platform::RegisterModuleProvider("MiddleWare.dll", symbols);
    }
    platform::test::SetCreateThreadFailure(
        [&](LPTHREAD_START_ROUTINE start, LPVOID) { return !c.thread && start == ThreadGPS; });
    int callsBefore = Calls();
    CCallRZ4 reader(owner_);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_DESTROY, 0, 0}}));
    EXPECT_EQ(reader.m_hThread, nullptr);
    EXPECT_EQ(reader.m_hLibrary != nullptr, c.provider && c.function) << "kept only to be freed by Release";
    platform::test::AdvanceClock(3000);
    EXPECT_EQ(Calls(), callsBefore);
    platform::test::SetCreateThreadFailure({});
    // CP949 text of the log line (narrow literals are compiled as CP949).
    const std::string line = ReadHostFile(log).substr(logged);
    EXPECT_NE(line.find("<E> CCallRZ4::CCallRZ4["), std::string::npos) << line;
    EXPECT_NE(line.find(c.thread ? "] MiddleWare.dll 로드에 실패하였습니다. 콜 응용프로그램을 종료합니다.\r\n"
                                 : "] ThreadGPS 생성에 실패하였습니다. 콜 응용프로그램을 종료합니다.\r\n"),
              std::string::npos)
        << line;
  }
}

TEST_F(GpsReaderTest, DeviceMiddleWareGivesTheFixedPosition) {
  ::setenv("VELK_GPS_SOURCE", "fixed 35.1796,129.0756", 1);
  platform::test::ReloadGpsSource();
  reader_ = new CCallRZ4(owner_);
  platform::test::AdvanceClock(2000);
  EXPECT_EQ(reader_->GetLatitude(), 35.1796f);
  EXPECT_EQ(reader_->GetLongitude(), 129.0756f);
  EXPECT_EQ(TakePosted(), kFirstFixNotices);
  std::vector<CGpsPoint> track = Track();
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track[1].m_dwTime, track[0].m_dwTime + 1);
  EXPECT_EQ(g_CallData.IsTerminalTimeSet(), 1);
  ::unsetenv("VELK_GPS_SOURCE");
}

}  // namespace
