#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "CCallData.h"
#include "support/DeviceTest.h"

namespace {

struct Waiter {
  CCallData* pData;
  std::atomic<int> code{-1};
  std::atomic<DWORD> took{0};
};

DWORD WINAPI WaitRideCode(LPVOID p) {
  Waiter* w = static_cast<Waiter*>(p);
  const DWORD start = GetTickCount();
  w->code = w->pData->GetRideCode();
  w->took = GetTickCount() - start;
  return 0;
}

class CallDataThreads : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::SetDevice(root_, runtime_);
    platform::test::UseManualClock(1709600400000LL, 100000);
  }
  void TearDown() override {
    platform::test::UseRealClock();
    DeviceTest::TearDown();
  }
};

// A request thread waiting for the meter's first report goes on as soon as the main window
// stores it, with the code that report gives.
TEST_F(CallDataThreads, FirstReportEndsTheRideCodeWait) {
  auto cd = std::make_unique<CCallData>();
  Waiter w;
  w.pData = cd.get();
  HANDLE h = CreateThread(nullptr, 0, WaitRideCode, &w, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  platform::test::AdvanceClock(500);
  EXPECT_EQ(w.code.load(), -1) << "still waiting";
  cd->SetRideState(1);
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(w.code.load(), RIDECODE_OCCUPIED);
  EXPECT_LE(w.took.load(), 600u);
}

}  // namespace
