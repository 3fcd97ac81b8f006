// velk-demo-screen: one screen of the frame on a device folder made by velk-device, for looking
// at and for the display tests.
//   velk-demo-screen [--title TITLE] [--seconds N]
// TITLE (default "VelkDemo", ASCII) names the hidden main window that `velk-ctl screenshot FILE
// TITLE` finds. Standard output, one line each:
//   "velk-demo-screen title=TITLE pid=N"     the screen is created
//   "shown count=C pressed=P"               a paint finished showing count C and pressed button
//                                           P (0 accept, 1 refuse, -1 none); only changes
//   "tap accept count=C" / "tap refuse count=C"
//   "velk-demo-screen end count=C"
// It ends when its main window is closed or destroyed, when the screen is closed (UM_CLOSE), after
// N seconds of device time, or on SIGINT/SIGTERM/SIGHUP.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CDemoScreenDlg.h"
#include "CUIData.h"

namespace {

const UINT_PTR TIMER_TIME_LIMIT = 1;
const UINT IDD_DEMO_SCREEN = 900;  // outside the program's own template ids
const char16_t FONT_FILE[] = u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf";

CDemoScreenDlg* g_pScreen = NULL;

LRESULT CALLBACK MainProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  switch (nMsg) {
    case WM_TIMER:
      if (wParam == TIMER_TIME_LIMIT) DestroyWindow(hWnd);
      return 0;
    case WM_DESTROY:
      if (g_pScreen != NULL && g_pScreen->m_hWnd != NULL) g_pScreen->DestroyWindow();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hWnd, nMsg, wParam, lParam);
  }
}

int Usage() {
  std::fprintf(stderr, "usage: velk-demo-screen [--title TITLE] [--seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "VelkDemo";
  long nSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--title") == 0) {
      title = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
      char* end = NULL;
      nSeconds = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || nSeconds < 0 || nSeconds > 86400) return Usage();
    } else {
      return Usage();
    }
  }
  std::u16string wideTitle;
  for (char c : title) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return Usage();
    wideTitle += static_cast<char16_t>(c);
  }
  if (wideTitle.empty()) return Usage();

  // Every thread, the layer's included, leaves these signals to the waiter below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, NULL);

  if (AddFontResourceW(FONT_FILE) == 0) {
    std::fprintf(stderr,
                 "velk-demo-screen: no font at \\ResidentFlash\\Velkaris\\NanumGothicBold.ttf "
                 "(make the device with velk-device create)\n");
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"VelkDemoMain";
  RegisterClassW(&wc);
  HWND hMain = CreateWindowExW(0, u"VelkDemoMain", wideTitle.c_str(), WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  if (hMain == NULL) {
    std::fprintf(stderr, "velk-demo-screen: no main window\n");
    return 1;
  }
  std::thread([hMain, stopSignals] {
    int nSignal = 0;
    sigwait(&stopSignals, &nSignal);
    PostMessageW(hMain, WM_CLOSE, 0, 0);
  }).detach();
  if (nSeconds > 0) SetTimer(hMain, TIMER_TIME_LIMIT, static_cast<UINT>(nSeconds * 1000), NULL);

  platform::resources::AddDialog(IDD_DEMO_SCREEN,
                                 platform::resources::DialogTemplate{WS_POPUP, 0, RECT{0, 0, 800, 480}, u"", {}});
  g_pUIData = new CUIData();
  g_pScreen = new CDemoScreenDlg(IDD_DEMO_SCREEN);
  if (!g_pScreen->Create(IDD_DEMO_SCREEN, NULL)) {
    std::fprintf(stderr, "velk-demo-screen: the screen was not created\n");
    DestroyWindow(hMain);
    delete g_pScreen;
    delete g_pUIData;
    return 1;
  }
  std::printf("velk-demo-screen title=%s pid=%d\n", title.c_str(), static_cast<int>(::getpid()));
  std::fflush(stdout);

  int nPrintedCount = -1, nPrintedPressed = -2;
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // A screen closed by UM_CLOSE leaves nothing to show.
    if (g_pScreen->m_hWnd == NULL && IsWindow(hMain)) DestroyWindow(hMain);
    int nCount = 0, nPressed = 0;
    g_pScreen->GetShown(&nCount, &nPressed);
    if (nCount >= 0 && (nCount != nPrintedCount || nPressed != nPrintedPressed)) {
      nPrintedCount = nCount;
      nPrintedPressed = nPressed;
      std::printf("shown count=%d pressed=%d\n", nCount, nPressed);
      std::fflush(stdout);
    }
  }
  std::printf("velk-demo-screen end count=%d\n", g_pScreen->GetCount());
  std::fflush(stdout);
  delete g_pScreen;
  g_pScreen = NULL;
  delete g_pUIData;
  g_pUIData = NULL;
  return 0;
}
