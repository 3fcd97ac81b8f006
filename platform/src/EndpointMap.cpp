#include "EndpointMap.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/device.h"
#include "platform/winsock.h"

namespace platform::net {
namespace {

struct Cache {
  std::mutex mu;
  std::shared_ptr<const EndpointMap> map;
  uint64_t resets = 0;  // a map read before the last reset is not kept
  bool localSet = false;  // a test gave the device other addresses
  std::string local;
};

Cache& TheCache() {
  static Cache* c = new Cache;  // leaked: sockets are closed by static destructors too
  return *c;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool ParsePort(const std::string& text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

void Warn(const std::string& what) { std::fprintf(stderr, "velk network: %s\n", what.c_str()); }

}  // namespace

bool EndpointMap::ParseDotted(const std::string& text, uint32_t* addr) {
  uint32_t v = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    unsigned part = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      part = part * 10 + static_cast<unsigned>(text[i] - '0');
      if (++digits > 3 || part > 255) return false;
      ++i;
    }
    v = (v << 8) | part;
    if (++parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  *addr = v;
  return true;
}

void EndpointMap::ReportRefused(const char* call, uint32_t addr, uint16_t port) {
  Warn(std::string(call) + " to " + Dotted(addr) + ":" + std::to_string(port) +
       " refused: beyond loopback, and allow_outside_network is not 1");
}

std::string EndpointMap::Dotted(uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return buf;
}

std::shared_ptr<const EndpointMap> EndpointMap::FromSettings(
    const std::vector<std::pair<std::string, std::string>>& entries, const std::string& localAddresses,
    const std::string& hostName, long connectTimeoutMs, bool outsideAllowed) {
  auto m = std::make_shared<EndpointMap>();
  m->hostName_ = hostName;
  m->connectTimeoutMs_ = connectTimeoutMs > 0 ? connectTimeoutMs : 20000;
  m->outside_ = outsideAllowed;

  size_t start = 0;
  while (start <= localAddresses.size()) {
    size_t comma = localAddresses.find(',', start);
    if (comma == std::string::npos) comma = localAddresses.size();
    std::string item = Trim(localAddresses.substr(start, comma - start));
    uint32_t a;
    if (!item.empty()) {
      if (ParseDotted(item, &a))
        m->local_.push_back(a);
      else
        Warn("local_addresses: '" + item + "' is not a dotted IPv4 address; ignored");
    }
    start = comma + 1;
  }
  if (m->local_.empty()) m->local_.push_back(0x7f000001u);

  // Names first, so that a port rewrite given by name finds its address whatever the line order.
  std::vector<std::pair<std::string, std::string>> rewrites;
  for (const auto& kv : entries) {
    std::string key = Lower(Trim(kv.first));
    std::string value = Trim(kv.second);
    size_t p = key.rfind(".port.");
    uint16_t devicePort;
    if (p != std::string::npos && ParsePort(key.substr(p + 6), &devicePort)) {
      rewrites.emplace_back(key, value);
      continue;
    }
    uint32_t a;
    if (key.empty() || !ParseDotted(value, &a)) {
      Warn("endpoint." + key + " = '" + value + "': not a dotted IPv4 address; ignored");
      continue;
    }
    m->names_[key] = a;
  }
  for (const auto& kv : rewrites) {
    size_t p = kv.first.rfind(".port.");
    std::string host = kv.first.substr(0, p);
    uint16_t devicePort = 0, hostPort = 0;
    ParsePort(kv.first.substr(p + 6), &devicePort);
    uint32_t a;
    if (!ParsePort(kv.second, &hostPort)) {
      Warn("endpoint." + kv.first + " = '" + kv.second + "': not a port; ignored");
      continue;
    }
    if (!ParseDotted(host, &a) && !m->Resolve(host, &a)) {
      Warn("endpoint." + kv.first + ": '" + host + "' is neither an address nor a name of the map; ignored");
      continue;
    }
    auto known = m->toHost_.find({a, devicePort});
    if (known != m->toHost_.end() && known->second != hostPort)
      Warn("endpoint." + kv.first + ": port " + std::to_string(devicePort) + " of " + Dotted(a) +
           " is already mapped to " + std::to_string(known->second) +
           "; rewrites belong to an address, so give the names addresses of their own (127.0.0.2 ...)");
    m->toHost_[{a, devicePort}] = hostPort;
    m->toDevice_[{a, hostPort}] = devicePort;
  }
  return m;
}

std::shared_ptr<const EndpointMap> EndpointMap::Current() {
  Cache& c = TheCache();
  static const bool hooked = (OnDeviceReset([] {
                                Cache& cc = TheCache();
                                std::lock_guard<std::mutex> l(cc.mu);
                                cc.map.reset();
                                cc.localSet = false;
                                ++cc.resets;
                              }),
                              true);
  (void)hooked;
  uint64_t resets;
  std::string local;
  bool localSet;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.map) return c.map;
    resets = c.resets;
    localSet = c.localSet;
    local = c.local;
  }
  // The settings are read without the cache's lock: no public call is made under it.
  std::shared_ptr<const EndpointMap> m =
      FromSettings(SettingsWithPrefix("endpoint."), localSet ? local : Setting("local_addresses", "127.0.0.1"),
                   Setting("hostname", "WindowsCE"), SettingInt("connect_timeout_ms", 20000),
                   SettingInt("allow_outside_network", 0) == 1);
  std::lock_guard<std::mutex> lock(c.mu);
  if (!c.map && resets == c.resets) c.map = m;
  return c.map ? c.map : m;
}

bool EndpointMap::Resolve(const std::string& name, uint32_t* addr) const {
  if (ParseDotted(name, addr)) return true;
  std::string key = Lower(name);
  auto it = names_.find(key);
  if (it != names_.end()) {
    *addr = it->second;
    return true;
  }
  if (!hostName_.empty() && key == Lower(hostName_)) {
    *addr = local_.front();
    return true;
  }
  if (key == "localhost") {
    *addr = 0x7f000001u;
    return true;
  }
  return false;
}

uint16_t EndpointMap::HostPort(uint32_t addr, uint16_t devicePort) const {
  auto it = toHost_.find({addr, devicePort});
  return it == toHost_.end() ? devicePort : it->second;
}

uint16_t EndpointMap::DevicePort(uint32_t addr, uint16_t hostPort) const {
  auto it = toDevice_.find({addr, hostPort});
  return it == toDevice_.end() ? hostPort : it->second;
}

bool EndpointMap::Reachable(uint32_t addr) const { return outside_ || IsLoopback(addr); }

uint32_t EndpointMap::BindAddress(uint32_t addr) const {
  if (addr != 0 || outside_) return addr;
  for (uint32_t a : local_)
    if (IsLoopback(a)) return a;
  return 0x7f000001u;
}

uint32_t EndpointMap::RewriteKey(uint32_t addr) const {
  if (addr != 0) return addr;
  return outside_ ? local_.front() : BindAddress(0);
}

}  // namespace platform::net

namespace platform::test {

void SetLocalAddresses(const char* list) {
  net::EndpointMap::Current();  // the reset hook is in place before the first override
  net::Cache& c = net::TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  c.localSet = list != nullptr;
  c.local = list ? list : "";
  c.map.reset();
  ++c.resets;
}

}  // namespace platform::test
