// A program that links the GPS middleware and names nothing of it still finds "MiddleWare.dll":
// the provider's registration is not dropped from the static archive.
#include "platform/module.h"
#include "support/DeviceTest.h"

namespace {

class MiddleWareLinkTest : public velk::test::DeviceTest {};

TEST_F(MiddleWareLinkTest, ProviderIsRegisteredWithoutBeingNamed) {
  HMODULE h = LoadLibraryW(u"MiddleWare.dll");
  ASSERT_NE(h, nullptr);
  auto get = reinterpret_cast<int (*)(void*)>(GetProcAddressW(h, u"GetGpsData"));
  ASSERT_NE(get, nullptr);
  unsigned char rec[88];
  rec[0] = 0xAA;
  EXPECT_EQ(get(rec), 1);
  EXPECT_EQ(rec[0], 0) << "no gps_source: no fix";
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
