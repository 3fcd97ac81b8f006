// velk-ctl: gives orders to the simulated device. Orders for a sibling go to its window as a
// WM_COPYDATA of the control code (siblings/ControlProtocol.h) and the sibling carries them out
// from its own window; raw sends without --from, device notifications, touches and screenshots
// are done by this tool from its own process; dispatch orders go to velk-dispatch's control port.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DispatchForward.h"
#include "platform/device.h"
#include "platform/devnotify.h"
#include "platform/gdi.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "siblings/ControlCommand.h"
#include "siblings/ControlProtocol.h"
#include "siblings/RawSend.h"
#include "siblings/RoleTable.h"

using namespace velk::sim;

namespace {

const char kUsage[] =
    "usage: velk-ctl [--root DIR] [--from ROLE] [--timeout MS] [--dispatch-port N] COMMAND [ARG...]\n"
    "Sibling orders:\n"
    "  sms TEXT...                     VelkModem copies COPYDATA_SMS (9001) with TEXT in CP949\n"
    "  sms-pdu HEX                     VelkModem copies COPYDATA_SMS_PDU (9045) with the hex text\n"
    "  board [2|4]                     VelkMeter copies its state (8005, kind 1) as occupied\n"
    "  alight                          VelkMeter copies its state as vacant\n"
    "  link-down [WPARAM]              VelkModem drops the link and sends UM_LINK_DOWN (2123)\n"
    "  link-up                         VelkModem sends UM_LINK_UP (2122) unasked\n"
    "  status ROLE | quit ROLE         a sibling's state and settings | it ends\n"
    "  set ROLE KEY VALUE              changes a sibling's setting\n"
    "Raw sends (from the --from role's window, else from this tool):\n"
    "  send|post|notify TARGET MSG [WPARAM [LPARAM]]\n"
    "  copydata TARGET CODE [HEX]      copytext TARGET CODE TEXT...\n"
    "  destroy TARGET                  posts WM_DESTROY\n"
    "Device:\n"
    "  device insert|remove NAME [port|volume]     sd insert|remove (\"DSK2:\")\n"
    "  touch X Y                       drag X1 Y1 X2 Y2 [STEPS]\n"
    "  screenshot FILE [TITLE]         PNG of the screen of the process owning TITLE (Velkaris)\n"
    "Dispatch simulator:\n"
    "  dispatch LINE...                offer|push|notice|fault ...\n"
    "TARGET: a role (%s), a window title or 0xHWND.\n"
    "MSG: a number or a name (UM_LINK_UP, UM_COMMAND, WM_CLOSE, ZMOV_MSG, reg:NAME ...);\n"
    "CODE: a number or a COPYDATA_ name. Prints one answer line (\"ok ...\" or \"error ...\");\n"
    "exit code 0 for ok, 1 for an error, 2 for bad usage (one line on standard error).\n"
    "The device's windows meet in its runtime folder: VELK_RUNTIME as scripts/run prints it.\n";

// A usage error: one line and where the whole usage is.
int BadUsage(const std::string& why) {
  std::fprintf(stderr, "velk-ctl: %s\nvelk-ctl --help lists the commands and options\n", why.c_str());
  return 2;
}

// Why a window is not found, in words a newcomer can act on: most often the runtime folder is
// not the running device's (VELK_RUNTIME unset or another run's).
std::string NoWindow(const std::string& what) {
  const DWORD self = static_cast<DWORD>(::getpid());
  std::string titles;
  size_t others = 0;
  for (const platform::TopLevelWindow& w : platform::TopLevelWindows(false)) {
    if (w.processId == self) continue;
    ++others;
    if (w.title.empty() || titles.size() > 200) continue;
    std::string t;
    for (char16_t ch : w.title) t += ch < 0x80 ? static_cast<char>(ch) : '?';
    titles += (titles.empty() ? "" : ", ") + t;
  }
  const std::string rt = platform::RuntimeDir();
  if (others == 0) {
    const char* env = std::getenv("VELK_RUNTIME");
    return "error no " + what + ": the runtime folder " + rt + " holds no running device (" +
           (env && *env ? "VELK_RUNTIME names it" : "VELK_RUNTIME is not set, so it is this root's default") +
           "; set VELK_RUNTIME to the runtime folder scripts/run printed)";
  }
  return "error no " + what + " on this device (its windows: " + (titles.empty() ? "none with a title" : titles) + ")";
}

std::string g_answer;

LRESULT CALLBACK AnswerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA && lParam) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->dwData == kControlAnswerCode) {
      g_answer.assign(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
      return 1;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// The hidden window answers come to; also the sender of this tool's own copies.
HWND AnswerWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = AnswerProc;
  wc.lpszClassName = u"VelkCtl";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"VelkCtl", u"velk-ctl", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

std::string ToSibling(const ControlCommand& c, UINT timeoutMs) {
  const RoleSpec* role = FindRole(c.role);
  HWND to = role ? FindWindowW(role->className, role->title) : nullptr;
  if (!to) return NoWindow(c.role + " window");
  HWND me = AnswerWindow();
  std::string bytes = EncodeWords(c.words);
  COPYDATASTRUCT cds{kControlCode, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR result = 0;
  SetLastError(0);
  if (!SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(me), reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                           timeoutMs, &result))
    return GetLastError() == ERROR_TIMEOUT ? "error " + c.role + " did not answer in time"
                                           : "error " + c.role + " went away";
  if (g_answer.empty()) return result ? "ok" : "error " + c.role + " gave no answer";
  return g_answer;
}

std::string NotTaken(const ControlCommand& c) {
  return "error no window took the touch at " + std::to_string(c.x1) + " " + std::to_string(c.y1) +
         " (none is shown there, or it is disabled)";
}

std::string Touch(const ControlCommand& c) {
  using platform::test::InjectMouse;
  using platform::test::Mouse;
  if (c.kind == CommandKind::kTouch) {
    bool down = InjectMouse(Mouse::kDown, c.x1, c.y1);
    bool up = InjectMouse(Mouse::kUp, c.x1, c.y1);
    return down && up ? "ok" : NotTaken(c);
  }
  if (!InjectMouse(Mouse::kDown, c.x1, c.y1)) return NotTaken(c);
  for (int i = 1; i <= c.steps; ++i)
    InjectMouse(Mouse::kMove, c.x1 + (c.x2 - c.x1) * i / c.steps, c.y1 + (c.y2 - c.y1) * i / c.steps);
  InjectMouse(Mouse::kUp, c.x2, c.y2);
  return "ok";
}

std::string Screenshot(const ControlCommand& c, int timeoutMs) {
  HWND h = ResolveWindow(c.target);
  if (!h) return NoWindow("window " + c.target);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  std::error_code ec;
  std::string path = std::filesystem::absolute(c.text, ec).string();
  // The owner's display writes the file; it must be running there.
  std::string why;
  return platform::RequestScreenshot(pid, path, timeoutMs, &why)
             ? "ok " + path
             : "error the screen of " + c.target + " was not saved: " + why;
}

}  // namespace

int main(int argc, char** argv) {
  std::string from, root;
  long timeoutMs = 15000;
  int dispatchPort = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::printf(kUsage, RoleNames().c_str());
      return 0;
    }
    if (a != "--root" && a != "--from" && a != "--timeout" && a != "--dispatch-port")
      return BadUsage("unknown option " + a);
    if (i + 1 >= argc) return BadUsage(a + " needs a value");
    std::string v = argv[++i];
    if (a == "--root") {
      root = v;
    } else if (a == "--from") {
      const RoleSpec* r = FindRole(v);
      if (!r) return BadUsage("no role " + v + " (roles: " + RoleNames() + ")");
      from = r->name;
    } else if (a == "--timeout") {
      char* end = nullptr;
      timeoutMs = std::strtol(v.c_str(), &end, 10);
      if (timeoutMs <= 0 || *end) return BadUsage("--timeout takes milliseconds above 0, not " + v);
    } else {
      char* end = nullptr;
      dispatchPort = static_cast<int>(std::strtol(v.c_str(), &end, 10));
      if (dispatchPort <= 0 || dispatchPort > 65535 || *end) return BadUsage("--dispatch-port takes 1..65535, not " + v);
    }
  }
  std::vector<std::string> words(argv + i, argv + argc);
  ControlCommand c;
  std::string error;
  if (!ParseControlCommand(words, from, &c, &error)) return BadUsage(error);

  // Checked here: the layer itself would end the tool on a missing root.
  if (root.empty()) {
    const char* env = std::getenv("VELK_ROOT");
    if (env) root = env;
  }
  if (root.empty()) return BadUsage("no device: give --root DIR or set VELK_ROOT");
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::printf("error no device folder %s\n", root.c_str());
    return 1;
  }
  ::setenv("VELK_ROOT", root.c_str(), 1);

  std::string answer;
  UINT timeout = static_cast<UINT>(timeoutMs);
  if (c.BySibling()) {
    answer = ToSibling(c, timeout);
  } else {
    switch (c.kind) {
      case CommandKind::kSend:
      case CommandKind::kPost:
      case CommandKind::kNotify:
      case CommandKind::kCopyData:
      case CommandKind::kDestroy:
        answer = ResolveWindow(c.target) ? CarryOutRawSend(c, AnswerWindow(), timeout) : NoWindow("window " + c.target);
        break;
      case CommandKind::kDevice:
        answer = platform::SendDeviceNotification(c.device, c.attached, c.deviceType) ? "ok"
                                                                                      : "error the notification failed";
        break;
      case CommandKind::kTouch:
      case CommandKind::kDrag:
        answer = Touch(c);
        break;
      case CommandKind::kScreenshot:
        answer = Screenshot(c, static_cast<int>(timeoutMs));
        break;
      case CommandKind::kDispatch:
        answer = ForwardToDispatch(c.text, dispatchPort, static_cast<int>(timeoutMs));
        break;
      default:
        answer = "error " + words[0] + " needs a sibling";
    }
  }
  std::printf("%s\n", answer.c_str());
  std::fflush(stdout);
  return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}
