// The simulated device this process belongs to: its root folder, its runtime folder and the
// layer's own settings (platform.ini in the root, each key overridable by an environment variable).
//
// A device is a folder (the device root: the process's own `--root DIR` option, else VELK_ROOT)
// plus a runtime folder (VELK_RUNTIME, by default one keyed by the root) that its processes share
// for the clock, the registry lock, windows and named objects. Both are resolved on first use, so
// static objects built before main can log and read files; without a root the layer refuses to run
// rather than use the host's own folders.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Host path of the device root, absolute, without a trailing '/'.
const std::string& DeviceRoot();

// Host path of the runtime folder (created on first use).
const std::string& RuntimeDir();

// A setting of the layer. The environment variable VELK_<KEY> (upper case, '.' and '-' as '_')
// overrides the value in platform.ini, which overrides `def`.
// platform.ini holds "key = value" lines; '#' and ';' start comments; "[section]" headers prefix
// the keys below them as "section.key".
std::string Setting(const std::string& key, const std::string& def = std::string());
long SettingInt(const std::string& key, long def);
double SettingDouble(const std::string& key, double def);
// Every setting whose key starts with `prefix` (platform.ini and environment), e.g. "endpoint.".
// Keys come back without the prefix, in file order, environment overrides applied.
std::vector<std::pair<std::string, std::string>> SettingsWithPrefix(const std::string& prefix);

// Areas that cache something about the device (settings, clock, registry ...) register here to
// drop it when a test points the process at another device.
void OnDeviceReset(std::function<void()> hook);

namespace test {
// Points this process at another device root and runtime folder (tests; an empty runtime gives
// the default for the root). Every area drops what it cached about the old device.
void SetDevice(const std::string& root, const std::string& runtime = std::string());
}  // namespace test

}  // namespace platform
