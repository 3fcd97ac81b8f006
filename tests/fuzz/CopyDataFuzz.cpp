// The main window's handling of what other programs copy to it and of texts from outside: any
// code with any bytes (delivered as WM_COPYDATA delivers them, exactly cbData bytes in a buffer of
// their own, so a read beyond them is caught), and any text with any flags for the order and
// notice dispatcher. The dialog has no window here: what it would send to itself or to siblings
// goes nowhere, the screens it opens are made without a parent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CCheckCmd.h"
#include "CSmsHst.h"
#include "CVelkarisDlg.h"
#include "platform/platform.h"

extern CSmsHst g_SmsHst;

namespace {

// The program's process-wide objects log while they are built, before main: the device root
// must exist by then.
__attribute__((constructor(101))) void MakeDeviceBeforeStaticObjects() {
  static std::string s_dir;
  char tmpl[] = "/tmp/velk-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  s_dir = tmpl;
  std::filesystem::create_directories(s_dir + "/root");
  ::setenv("VELK_ROOT", (s_dir + "/root").c_str(), 1);
  ::setenv("VELK_RUNTIME", (s_dir + "/rt").c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(s_dir); });
}

class FuzzDlg : public CVelkarisDlg {
 public:
  using CVelkarisDlg::OnCopyData;
};

// The codes the window knows, and two it does not.
const DWORD kCodes[] = {2222, 2223, 2224, 3051, 3052, 3053, 3054, 3055, 8001, 8002, 8004, 8005, 8006, 9000,
                        9001, 9003, 9005, 9006, 9007, 9008, 9045, 9046, 9047, 9048, 70002, 0, 4242};

FuzzDlg& Dialog() {
  static FuzzDlg* dlg = [] {
    ::setenv("VELK_MESSAGEBOX_ANSWER", "ok", 1);
    ::setenv("VELK_MESSAGEBOX_DELAY_MS", "0", 1);
    platform::test::UseManualClock(1772409600000LL, 1000);
    platform::test::SetClockAutoJump(true);
    FuzzDlg* d = new FuzzDlg();
    d->m_pCheckCmd = new CCheckCmd();
    return d;
  }();
  return *dlg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDlg& dlg = Dialog();
  FuzzedDataProvider fdp(data, size);
  const bool bText = fdp.ConsumeBool();
  const DWORD dwCode = fdp.PickValueInArray(kCodes);
  const int bNotice = fdp.ConsumeBool();
  const int bOrders = fdp.ConsumeBool();
  std::vector<uint8_t> bytes = fdp.ConsumeRemainingBytes<uint8_t>();
  if (bText) {
    // The dispatcher's callers hand it a text that may fill its buffer.
    dlg.DispatchSmsText(reinterpret_cast<char*>(bytes.data()), static_cast<UINT>(bytes.size()), bNotice, bOrders);
  } else {
    COPYDATASTRUCT cds{};
    cds.dwData = dwCode;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.empty() ? nullptr : bytes.data();
    dlg.OnCopyData(nullptr, &cds);
  }
  // The notice history lives in memory here: keep it small.
  if (g_SmsHst.GetCount() > 64) g_SmsHst.DeleteAll();
  return 0;
}
