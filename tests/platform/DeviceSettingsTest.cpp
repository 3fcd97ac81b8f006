#include <cstdlib>
#include <string>

#include "platform/device.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class DeviceSettings : public DeviceTest {};

TEST_F(DeviceSettings, IniSectionsEnvironmentAndDefaults) {
  WriteHostFile("platform.ini",
                "# the layer's settings\n"
                "display = sdl\n"
                "time_scale=10\n"
                "[endpoint]\n"
                "dispatch.local = 127.0.0.1\n"
                "Voice.Local = 127.0.0.2 ; not a comment inside a value\n"
                "display = late\n");
  EXPECT_EQ(platform::Setting("display"), "sdl");
  EXPECT_EQ(platform::SettingInt("time_scale", 1), 10);
  EXPECT_EQ(platform::Setting("missing", "fallback"), "fallback");
  EXPECT_EQ(platform::SettingInt("display", 7), 7);  // not a number
  EXPECT_EQ(platform::Setting("endpoint.display"), "late");

  ::setenv("VELK_TIME_SCALE", "2.5", 1);
  EXPECT_DOUBLE_EQ(platform::SettingDouble("time_scale", 1), 2.5);
  ::setenv("VELK_ENDPOINT_DISPATCH_LOCAL", "127.0.0.9", 1);
  auto eps = platform::SettingsWithPrefix("endpoint.");
  ASSERT_EQ(eps.size(), 3u);
  EXPECT_EQ(eps[0].first, "dispatch.local");
  EXPECT_EQ(eps[0].second, "127.0.0.9");
  EXPECT_EQ(eps[1].first, "voice.local");
  EXPECT_EQ(eps[1].second, "127.0.0.2 ; not a comment inside a value");
  ::unsetenv("VELK_TIME_SCALE");
  ::unsetenv("VELK_ENDPOINT_DISPATCH_LOCAL");
}

TEST_F(DeviceSettings, ResetHooksRunAndRootMoves) {
  // The hook outlives the test: it counts into a static, never into this test's frame.
  static int calls;
  calls = 0;
  platform::OnDeviceReset([] { ++calls; });
  std::string first = platform::DeviceRoot();
  EXPECT_EQ(first, root_);
  EXPECT_EQ(platform::RuntimeDir(), runtime_);
  std::string other = root_ + "/other";
  MakeHostDir("other");
  platform::test::SetDevice(other);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(platform::DeviceRoot(), other);
  EXPECT_NE(platform::RuntimeDir(), runtime_);  // the default runtime is keyed by the root
  EXPECT_EQ(std::getenv("VELK_ROOT"), other);
}

TEST(DeviceRoot, RefusesToRunWithoutRoot) {
  // A fresh process: one that already ran a test has its root resolved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* boot = std::getenv("VELK_ROOT");
  const std::string bootRoot = boot ? boot : "";
  ::unsetenv("VELK_ROOT");
  EXPECT_EXIT(platform::DeviceRoot(), ::testing::ExitedWithCode(70), "VELK_ROOT is not set");
  if (!bootRoot.empty()) ::setenv("VELK_ROOT", bootRoot.c_str(), 1);
}

TEST(Handles, CloseUnknownHandleFails) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
