// The child of the kill-loop test: rewrites one kind of state file through the program's own
// writer, alternating between two contents, until it is killed. It says "ready" once both
// contents have been written, so every later kill lands in a rewrite.
#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CDeviceConfig.h"
#include "CVelkarisDlg.h"
#include "CWaitAreaList.h"

extern CCallData g_CallData;

namespace {

int Rewrite(const char* pszKind, int n) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  if (strcmp(pszKind, "config") == 0) {
    pConfig->SetMeterDevice(n ? 'K' : 'J');
    return pConfig->SaveDeviceConfig();
  }
  if (strcmp(pszKind, "launcher") == 0) return pConfig->SetRearChannel(n ? 2 : 1);
  if (strcmp(pszKind, "pay") == 0) return pConfig->SetPayPath(n ? "\\Residentflash\\Programs\\ceModem.exe" : "\\A.exe");
  if (strcmp(pszKind, "waitarea") == 0) {
    CWaitAreaList list;
    list.SetCount(n ? 2 : 1);
    list.GetItem(0)->SetName("A", 1);
    if (n) list.GetItem(1)->SetName("B", 1);
    return list.SaveFile("\\ResidentFlash\\Velkaris\\WaitAreaList.dat");
  }
  if (strcmp(pszKind, "phone") == 0) {
    g_CallData.SetModemPhoneNum(n ? "01022222222" : "01011111111", 11);
    CVelkarisDlg dlg;
    return dlg.SavePhoneFiles();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (int i = 0;; i++) {
    if (!Rewrite(argv[1], i & 1)) {
      std::printf("failed\n");
      return 1;
    }
    if (i == 1) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
}
