#include "platform/device.h"

#include "DeviceSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

extern char** environ;

namespace platform {
namespace {

struct DeviceState {
  std::mutex mu;
  bool resolved = false;
  // Every root and runtime folder the process has used, never freed: DeviceRoot() and
  // RuntimeDir() hand out references that other threads may still read after a test moves the
  // process to another device.
  std::deque<std::string> paths;
  const std::string* root = nullptr;
  const std::string* runtime = nullptr;
  bool settingsLoaded = false;
  std::vector<std::pair<std::string, std::string>> ini;  // lower-case keys, file order
  std::vector<std::function<void()>> resetHooks;
};

// Leaked on purpose: static objects of the program use the device during static destruction too.
DeviceState& State() {
  static DeviceState* s = new DeviceState;
  return *s;
}

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "velk platform: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(70);
}

const std::string* Keep(DeviceState& s, std::string path) {
  for (const std::string& p : s.paths)
    if (p == path) return &p;
  s.paths.push_back(std::move(path));
  return &s.paths.back();
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirs(const std::string& p) {
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') ::mkdir(p.substr(0, i).c_str(), 0700);
  }
}

std::string Absolute(std::string p) {
  if (p.empty()) return p;
  if (p[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string DefaultRuntime(const std::string& root) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a: a short stable key for a long path
  for (unsigned char c : root) h = (h ^ c) * 1099511628211ull;
  char buf[96];
  std::snprintf(buf, sizeof buf, "/tmp/velk-rt-%u-%016llx", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(h));
  return buf;
}

// The value of the process's own `--root DIR` or `--root=DIR` option, read from
// /proc/self/cmdline: the program's static objects use the device before main has parsed its
// arguments, so the option must mean the same to them as to main.
std::string RootOption() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--root") return i + 1 < args.size() ? args[i + 1] : std::string();
    if (args[i].compare(0, 7, "--root=") == 0) return args[i].substr(7);
  }
  return std::string();
}

void ResolveLocked(DeviceState& s) {
  if (s.resolved) return;
  std::string r = RootOption();
  if (r.empty()) {
    const char* e = std::getenv("VELK_ROOT");
    if (e) r = e;
  }
  if (r.empty()) Refuse("VELK_ROOT is not set and no --root DIR was given: no device root, refusing to use the host's folders");
  std::string root = Absolute(r);
  if (!IsDir(root)) Refuse("device root " + root + " is not a folder");
  const char* rt = std::getenv("VELK_RUNTIME");
  s.root = Keep(s, root);
  s.runtime = Keep(s, (rt && *rt) ? Absolute(rt) : DefaultRuntime(root));
  MakeDirs(*s.runtime);
  s.resolved = true;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string EnvName(const std::string& key) {
  std::string n = "VELK_";
  for (char c : key) n += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

void LoadSettingsLocked(DeviceState& s) {
  if (s.settingsLoaded) return;
  ResolveLocked(s);
  s.settingsLoaded = true;
  std::ifstream in(*s.root + "/platform.ini");
  s.ini = detail::ParseSettings(in);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> detail::ParseSettings(std::istream& in) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string line, section;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      section = Lower(Trim(t.substr(1, t.size() - 2)));
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Lower(Trim(t.substr(0, eq)));
    if (!section.empty()) key = section + "." + key;
    out.emplace_back(key, Trim(t.substr(eq + 1)));
  }
  return out;
}

const std::string& DeviceRoot() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  ResolveLocked(s);
  return *s.root;
}

const std::string& RuntimeDir() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  ResolveLocked(s);
  return *s.runtime;
}

std::string Setting(const std::string& key, const std::string& def) {
  std::string k = Lower(key);
  if (const char* e = std::getenv(EnvName(k).c_str())) return e;
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  LoadSettingsLocked(s);
  std::string v = def;
  for (const auto& kv : s.ini)
    if (kv.first == k) v = kv.second;  // the last line wins
  return v;
}

long SettingInt(const std::string& key, long def) {
  std::string v = Setting(key);
  if (v.empty()) return def;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 0);
  return (end && *end == '\0') ? n : def;
}

double SettingDouble(const std::string& key, double def) {
  std::string v = Setting(key);
  if (v.empty()) return def;
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  return (end && *end == '\0') ? d : def;
}

std::vector<std::pair<std::string, std::string>> SettingsWithPrefix(const std::string& prefix) {
  std::string p = Lower(prefix);
  std::vector<std::pair<std::string, std::string>> out;
  {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    LoadSettingsLocked(s);
    for (const auto& kv : s.ini) {
      if (kv.first.compare(0, p.size(), p) != 0) continue;
      std::string k = kv.first.substr(p.size());
      bool replaced = false;
      for (auto& o : out)
        if (o.first == k) o.second = kv.second, replaced = true;
      if (!replaced) out.emplace_back(k, kv.second);
    }
  }
  for (auto& o : out)
    if (const char* e = std::getenv(EnvName(p + o.first).c_str())) o.second = e;
  return out;
}

void OnDeviceReset(std::function<void()> hook) {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.resetHooks.push_back(std::move(hook));
}

namespace test {
void SetDevice(const std::string& root, const std::string& runtime) {
  DeviceState& s = State();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.root = Keep(s, Absolute(root));
    s.runtime = Keep(s, runtime.empty() ? DefaultRuntime(*s.root) : Absolute(runtime));
    MakeDirs(*s.runtime);
    s.resolved = true;
    s.settingsLoaded = false;
    s.ini.clear();
    hooks = s.resetHooks;
  }
  ::setenv("VELK_ROOT", DeviceRoot().c_str(), 1);
  ::setenv("VELK_RUNTIME", RuntimeDir().c_str(), 1);
  for (auto& h : hooks) h();
}
}  // namespace test

}  // namespace platform
