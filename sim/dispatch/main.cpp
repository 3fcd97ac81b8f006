// velk-dispatch: the simulated dispatch server as a program. See --help and README.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/SimProgram.h"
#include "dispatch/ControlChannel.h"
#include "dispatch/DispatchServer.h"
#include "platform/clock.h"
#include "platform/device.h"

using namespace velk::sim;

namespace {

const char kUsage[] =
    "usage: velk-dispatch [options]\n"
    "  --root DIR             the device this server belongs to (else VELK_ROOT, if set)\n"
    "  --listen HOST:PORT     dispatch port (default 127.0.0.1:11030; port 0: any)\n"
    "  --control HOST:PORT    control channel (default 127.0.0.1:0)\n"
    "  --record FILE          JSON lines of every request (default: velk-dispatch.jsonl in the\n"
    "                         device's runtime folder; none without a device)\n"
    "  --push-from ADDR       source address of the UDP pushes (default 127.0.0.1)\n"
    "  --notice-to HOST:PORT  the terminal's notice port (default 127.0.0.1:10002)\n"
    "  --callinfo-to HOST:PORT  the terminal's nearby-call port (default 127.0.0.1:10003)\n"
    "  --offer-every N        every N-th track report brings a call offer\n"
    "  --driver N             only this driver number may log in\n"
    "  --refuse-login         refuse every login\n"
    "  --server-time DIGITS   a fixed server time YYYYMMDDhhmmss\n"
    "  --vehicle-state N      vehicle state each terminal starts in (default 1)\n"
    "  --gps-period N         track-report period in seconds (default 30)\n"
    "  --gps-interval N       GPS point interval in seconds (default 2)\n"
    "  --fault TYPE:KIND[:ARG]  queue a fault (TYPE 1..255 or any); may repeat\n"
    "  --config FILE          options as \"key = value\" lines (keys without --); the command\n"
    "                         line wins\n"
    "Addresses are loopback only. Once listening it prints one line:\n"
    "  velk-dispatch dispatch=HOST:PORT control=HOST:PORT push-from=HOST:PORT\n"
    "and, with a device, writes \"dispatch PORT\" and \"control PORT\" lines to\n"
    "velk-dispatch.ports in the runtime folder. Control commands: see README.md.\n";

bool Flag(const std::string& key) { return key == "refuse-login"; }

bool Number(const std::string& s, unsigned long max, unsigned long* out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 10) return false;
  *out = std::strtoul(s.c_str(), nullptr, 10);
  return *out <= max;
}

bool ParseFault(const std::string& text, uint8_t* type, Fault* fault) {
  size_t a = text.find(':');
  if (a == std::string::npos) return false;
  size_t b = text.find(':', a + 1);
  std::string t = text.substr(0, a);
  std::string kind = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  unsigned long v = 0;
  if (t == "any") {
    *type = kAnyType;
  } else if (Number(t, 255, &v) && v > 0) {
    *type = static_cast<uint8_t>(v);
  } else {
    return false;
  }
  if (!ParseFaultKind(kind, &fault->kind)) return false;
  fault->arg = 0;
  if (b != std::string::npos) {
    if (!Number(text.substr(b + 1), 0xFFFFFFFFul, &v)) return false;
    fault->arg = static_cast<uint32_t>(v);
  }
  return true;
}

std::string DeviceNow14() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char out[40];
  std::snprintf(out, sizeof out, "%04u%02u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options cli;
  std::string configPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.rfind("--", 0) != 0) {
      std::fprintf(stderr, "velk-dispatch: unexpected argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
    std::string key = a.substr(2), value;
    if (!Flag(key)) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velk-dispatch: %s needs a value\n", a.c_str());
        return 2;
      }
      value = argv[++i];
    }
    if (key == "config") configPath = value;
    else cli.emplace_back(key, value);
  }
  Options opts;
  if (!GatherOptions("velk-dispatch", configPath, cli, &opts)) return 2;

  DispatchConfig config;
  config.listen = "127.0.0.1:11030";
  std::string control = "127.0.0.1:0";
  bool recordGiven = false;
  std::vector<std::pair<uint8_t, Fault>> faults;
  Scenario& s = config.scenario;
  for (const auto& [key, value] : opts) {
    unsigned long v = 0;
    bool ok = true;
    if (key == "root") setenv("VELK_ROOT", value.c_str(), 1);
    else if (key == "listen") config.listen = value;
    else if (key == "control") control = value;
    else if (key == "record") config.recordPath = value, recordGiven = true;
    else if (key == "push-from") config.pushFrom = value;
    else if (key == "notice-to") config.noticeTarget = value;
    else if (key == "callinfo-to") config.callInfoTarget = value;
    else if (key == "offer-every") ok = Number(value, 1000000, &v), s.offerEvery = static_cast<unsigned>(v);
    else if (key == "driver") ok = Number(value, 65535, &v), s.loginDriver = static_cast<uint16_t>(v);
    else if (key == "refuse-login") s.loginAccepted = false;
    else if (key == "server-time") ok = value.size() == 14, s.serverTime = value;
    else if (key == "vehicle-state") ok = Number(value, 255, &v), s.vehicleState = static_cast<uint8_t>(v);
    else if (key == "gps-period") ok = Number(value, 255, &v), s.gpsPeriod = static_cast<uint8_t>(v);
    else if (key == "gps-interval") ok = Number(value, 255, &v), s.gpsInterval = static_cast<uint8_t>(v);
    else if (key == "fault") {
      uint8_t type = 0;
      Fault f;
      ok = ParseFault(value, &type, &f);
      if (ok) faults.emplace_back(type, f);
    } else {
      std::fprintf(stderr, "velk-dispatch: unknown option --%s\n%s", key.c_str(), kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "velk-dispatch: bad value for --%s: %s\n", key.c_str(), value.c_str());
      return 2;
    }
  }

  config.log = [](const std::string& line) { std::fprintf(stderr, "velk-dispatch: %s\n", line.c_str()); };

  const char* root = std::getenv("VELK_ROOT");
  const bool device = root && *root;
  if (device) {
    if (!recordGiven) config.recordPath = platform::RuntimeDir() + "/velk-dispatch.jsonl";
    config.clock = DeviceNow14;
  }

  // The signals are taken by sigtimedwait below, so every thread starts with them blocked.
  BlockStopSignals();

  DispatchServer server(config);
  for (const auto& [type, f] : faults) server.QueueFault(type, f);
  if (!server.Start()) {
    std::fprintf(stderr, "velk-dispatch: %s\n", server.Error().c_str());
    return 1;
  }
  ControlChannel channel(server);
  if (!channel.Start(control)) {
    std::fprintf(stderr, "velk-dispatch: cannot open the control channel on %s\n", control.c_str());
    return 1;
  }
  AnnounceAndWait(device ? platform::RuntimeDir() + "/velk-dispatch.ports" : std::string(),
                  "dispatch " + std::to_string(server.Port()) + "\ncontrol " + std::to_string(channel.Port()) + "\n",
                  "velk-dispatch dispatch=" + HostOf(config.listen) + ":" + std::to_string(server.Port()) +
                      " control=" + HostOf(control) + ":" + std::to_string(channel.Port()) +
                      " push-from=" + server.Udp().SourceText(),
                  [&] { return server.StopRequested(); });
  channel.Stop();
  server.Stop();
  return 0;
}
