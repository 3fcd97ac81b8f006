// "MiddleWare.dll": the built-in provider of GetGpsData and its GPS sources (see middleware.h).
//
// The source is made at the first call after a reset (device change, ReloadGpsSource) and shared
// by every caller under one mutex; GetGpsData is called once a second, so the lock costs nothing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "PathMap.h"
#include "Utf.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/middleware.h"
#include "platform/module.h"

namespace {

using platform::middleware::NmeaSecond;

constexpr size_t kMaxLogBytes = 64u << 20;  // a day at 1 Hz is about 12 MB

enum class Kind { kNone, kFixed, kNmea };

struct Source {
  Kind kind = Kind::kNone;
  NmeaSecond fixed;
  std::vector<NmeaSecond> log;
  bool started = false;
  DWORD startTick = 0;
};

struct State {
  std::mutex mu;
  std::unique_ptr<Source> source;  // null: read the setting at the next call
  uint64_t resets = 0;              // a source made before the last reset is not kept
};

// Leaked on purpose: the GPS thread may poll while static destructors run.
State& TheState() {
  static State* s = new State;
  return *s;
}

void Report(const std::string& text) { OutputDebugStringA(("MiddleWare: " + text + "\n").c_str()); }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "LAT,LON" or "LAT,LON,KNOTS", each a whole number text.
bool ParseFixed(const std::string& args, NmeaSecond* out) {
  double v[3] = {0, 0, 0};
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = args.find(',', start);
    std::string part = Trim(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    char* end = nullptr;
    if (n == 3 || part.empty()) return false;
    v[n] = std::strtod(part.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v[n])) return false;
    ++n;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (n < 2 || std::fabs(v[0]) > 90.0 || std::fabs(v[1]) > 180.0 || v[2] < 0) return false;
  out->fix = true;
  out->latitude = v[0];
  out->longitude = v[1];
  out->knots = v[2];
  return true;
}

std::unique_ptr<Source> MakeSource() {
  auto src = std::make_unique<Source>();
  std::string setting = Trim(platform::Setting("gps_source", "none"));
  size_t cut = setting.find_first_of(" \t");
  std::string kind = setting.substr(0, cut);
  std::string args = cut == std::string::npos ? std::string() : Trim(setting.substr(cut));
  if (kind == "none" || kind.empty()) return src;
  if (kind == "fixed") {
    if (ParseFixed(args, &src->fixed)) src->kind = Kind::kFixed;
    else Report("gps_source \"" + setting + "\": expected fixed LAT,LON[,KNOTS]; no fix");
    return src;
  }
  if (kind == "nmea") {
    platform::detail::MappedPath mapped;
    if (args.empty() || !platform::detail::MapDevicePath(platform::detail::Utf8ToUtf16(args), mapped) || !mapped.exists ||
        mapped.isDir) {
      Report("gps_source: cannot find the log " + args + "; no fix");
      return src;
    }
    std::ifstream in(mapped.host, std::ios::binary);
    std::string text;
    if (in) {
      std::ostringstream buf;
      buf << in.rdbuf();
      text = buf.str();
    }
    if (!in || text.size() > kMaxLogBytes) {
      Report("gps_source: cannot read the log " + args + "; no fix");
      return src;
    }
    src->log = platform::middleware::ParseNmeaLog(text, args);
    if (src->log.empty()) Report("gps_source: the log " + args + " holds no GGA or RMC sentence; no fix");
    else src->kind = Kind::kNmea;
    return src;
  }
  Report("gps_source \"" + setting + "\" not understood (none, fixed LAT,LON, nmea PATH); no fix");
  return src;
}

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutLeDouble(unsigned char* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void WriteRecord(unsigned char* rec, const NmeaSecond& s) {
  std::memset(rec, 0, platform::middleware::kGpsRecordSize);
  if (!s.fix) return;
  SYSTEMTIME st;
  GetSystemTime(&st);
  PutLe32(rec, 1);
  const WORD fields[6] = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  for (int i = 0; i < 6; ++i) PutLe32(rec + 4 + 4 * i, fields[i]);
  PutLeDouble(rec + 32, s.latitude);
  PutLeDouble(rec + 40, s.longitude);
  PutLeDouble(rec + 56, s.knots);
}

int GetGpsData(void* record) {
  if (!record) return 0;
  State& st = TheState();
  static const bool hooked = (platform::OnDeviceReset([] { platform::test::ReloadGpsSource(); }), true);
  (void)hooked;
  // Settings, files, the clock and the debug output are reached without the state's lock.
  const DWORD tick = GetTickCount();
  NmeaSecond now;
  for (;;) {
    std::unique_lock<std::mutex> lock(st.mu);
    if (!st.source) {
      uint64_t resets = st.resets;
      lock.unlock();
      std::unique_ptr<Source> made = MakeSource();
      lock.lock();
      if (!st.source && resets == st.resets) st.source = std::move(made);
      if (!st.source) continue;  // reset meanwhile: made from the settings before it
    }
    Source& src = *st.source;
    if (src.kind == Kind::kFixed) {
      now = src.fixed;
    } else if (src.kind == Kind::kNmea) {
      if (!src.started) {
        src.started = true;
        src.startTick = tick;
      }
      now = src.log[((tick - src.startTick) / 1000u) % src.log.size()];
    }
    break;
  }
  WriteRecord(static_cast<unsigned char*>(record), now);
  return 1;
}

}  // namespace

// Static linking keeps an archive member only when something refers to it: the layer's link
// options name this symbol, so the registration below is always in the program.
extern "C" const int velk_middleware_anchor = 1;

namespace {
const bool kRegistered = [] {
  platform::RegisterModuleProvider("MiddleWare.dll", {{"GetGpsData", reinterpret_cast<void*>(&GetGpsData)}});
  return true;
}();
}  // namespace

namespace platform::test {
void ReloadGpsSource() {
  State& st = TheState();
  std::lock_guard<std::mutex> lock(st.mu);
  st.source.reset();
  ++st.resets;
}
}  // namespace platform::test
