// The other process of the window tests' device. It makes two top-level windows, registers the
// window messages named on its command line, prints "registered <name> <id>" for each and then
// "ready <main> <other>" (HWNDs in hex), and reads its queue until its main window is destroyed.
// Every message of interest is printed as
//   msg <title> <msg> <wParam> <lParam> <InSendMessageEx> [cd <dwData> <cbData>]
// and these messages do something:
//   WM_USER+1  answers wParam * 2 + 1
//   WM_USER+2  sends WM_USER+3 (wParam = lParam) to the window in wParam, answers its answer + 1000
//   WM_USER+4  ends the process with code 3 before answering
//   WM_USER+6  never answers
//   WM_USER+7  sets the title of the window in wParam to "SetByPeer" and answers SetWindowTextW's result
//   WM_USER+8  reads the title of the window in wParam, prints "title <text>", answers its length
//   WM_COPYDATA answers FNV-1a-32 of the bytes | cbData << 32, then scribbles over its copy
//   WM_SETTEXT prints "settext <title before> <text>" ("(null)" for none) and passes it on
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/sync.h"
#include "platform/window.h"

namespace {

HWND g_main = nullptr;

std::string Title(HWND h) {
  char16_t buf[64];
  int n = GetWindowTextW(h, buf, 64);
  return std::string(buf, buf + n);  // ASCII titles
}

uint32_t Fnv(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

bool Interesting(UINT msg) {
  return msg >= WM_USER || msg == WM_COPYDATA || msg == WM_SHOWWINDOW || msg == WM_LBUTTONDOWN ||
         msg == WM_CLOSE || msg == WM_ENABLE;
}

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Interesting(msg)) {
    std::printf("msg %s %u %" PRIuPTR " %" PRIdPTR " %u", Title(h).c_str(), msg, wParam, lParam, InSendMessageEx(nullptr));
    if (msg == WM_COPYDATA && lParam) {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      std::printf(" cd %" PRIuPTR " %u", cds->dwData, cds->cbData);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  switch (msg) {
    case WM_USER + 1:
      return static_cast<LRESULT>(wParam * 2 + 1);
    case WM_USER + 2:
      return SendMessageW(reinterpret_cast<HWND>(wParam), WM_USER + 3, static_cast<WPARAM>(lParam), 0) + 1000;
    case WM_USER + 4:
      std::_Exit(3);
    case WM_USER + 7:
      return SetWindowTextW(reinterpret_cast<HWND>(wParam), u"SetByPeer");
    case WM_USER + 8: {
      std::string title = Title(reinterpret_cast<HWND>(wParam));
      std::printf("title %s\n", title.c_str());
      std::fflush(stdout);
      return static_cast<LRESULT>(title.size());
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const char16_t*>(lParam);
      std::string narrow = "(null)";
      if (text) narrow.assign(text, text + std::char_traits<char16_t>::length(text));  // ASCII texts
      std::printf("settext %s %s\n", Title(h).c_str(), narrow.c_str());
      std::fflush(stdout);
      return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_USER + 6: {
      HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      WaitForSingleObject(never, INFINITE);
      return 0;
    }
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      if (!cds) return 0;
      uint32_t f = Fnv(static_cast<const uint8_t*>(cds->lpData), cds->lpData ? cds->cbData : 0);
      if (cds->lpData && cds->cbData) static_cast<uint8_t*>(cds->lpData)[0] = 0xEE;
      return static_cast<LRESULT>(f | (static_cast<uint64_t>(cds->cbData) << 32));
    }
    case WM_DESTROY:
      if (h == g_main) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const char16_t* cls : {u"PeerClass", u"PeerOtherClass"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
  }
  g_main = CreateWindowExW(0, u"PeerClass", u"PeerMain", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"PeerOtherClass", u"PeerOther", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::u16string wide(name.begin(), name.end());
    std::printf("registered %s %u\n", argv[i], RegisterWindowMessageW(wide.c_str()));
  }
  std::printf("ready %x %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_main)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(other)));
  std::fflush(stdout);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}
