#include "siblings/ControlCommand.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/devnotify.h"
#include "platform/window.h"
#include "siblings/MessageCatalog.h"
#include "siblings/RoleTable.h"

namespace velk::sim {
namespace {

std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// A decimal (possibly negative) or 0x-hex integer of at most 64 bits.
bool ParseInt(const std::string& w, long long* out) {
  if (w.empty()) return false;
  errno = 0;
  char* end = nullptr;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    unsigned long long v = std::strtoull(w.c_str(), &end, 16);
    if (errno != 0 || *end != '\0') return false;
    *out = static_cast<long long>(v);
    return true;
  }
  long long v = std::strtoll(w.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

bool ParseHexBytes(const std::string& w, std::string* out) {
  out->clear();
  if (w == "-") return true;
  int half = -1;
  for (char c : w) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if ((c == ' ' || c == ':') && half < 0)
      continue;
    else
      return false;
    if (half < 0) {
      half = v;
    } else {
      out->push_back(static_cast<char>(half << 4 | v));
      half = -1;
    }
  }
  return half < 0;
}

}  // namespace

bool Utf8ToCp949(const std::string& utf8, std::string* cp949) {
  cp949->clear();
  if (utf8.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  *cp949 = platform::Utf16ToCp949(wide.data(), wide.size());
  return true;
}

bool ParseControlCommand(const std::vector<std::string>& words, const std::string& from, ControlCommand* out,
                         std::string* error) {
  ControlCommand c;
  c.words = words;
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (words.empty()) return fail("no command");
  const std::string& verb = words[0];
  size_t argc = words.size() - 1;
  auto arity = [&](size_t lo, size_t hi) { return argc >= lo && argc <= hi; };
  auto usage = [&](const char* form) { return fail("usage: " + verb + " " + form); };
  // Orders that belong to one role.
  auto ownRole = [&](const char* role) {
    if (!from.empty() && strcasecmp(from.c_str(), role) != 0) return fail(verb + " comes from " + role);
    c.role = role;
    return true;
  };
  auto namedRole = [&]() {
    const RoleSpec* r = FindRole(words[1]);
    if (!r) return fail("no role " + words[1] + " (roles: " + RoleNames() + ")");
    c.role = r->name;
    return true;
  };

  if (verb == "sms") {
    if (argc < 1) return usage("TEXT...");
    c.kind = CommandKind::kSms;
    c.code = kCopySms;
    if (!Utf8ToCp949(Join(words, 1), &c.bytes)) return fail("the text is not UTF-8");
    if (!ownRole("VelkModem")) return false;
  } else if (verb == "sms-pdu") {
    if (!arity(1, 1)) return usage("HEX");
    c.kind = CommandKind::kSmsPdu;
    c.code = kCopySmsPdu;
    c.bytes = words[1];
    if (!ownRole("VelkModem")) return false;
  } else if (verb == "board" || verb == "alight") {
    c.kind = verb == "board" ? CommandKind::kBoard : CommandKind::kAlight;
    c.value = verb == "board" ? kRideOccupied : kRideVacant;
    if (verb == "board" && argc == 1) {
      if (words[1] != "2" && words[1] != "4") return usage("[2|4]");
      c.value = words[1] == "2" ? kRideOccupied : kRideOccupiedOther;
    } else if (argc != 0) {
      return usage(verb == "board" ? "[2|4]" : "");
    }
    if (!ownRole("VelkMeter")) return false;
  } else if (verb == "link-down" || verb == "link-up") {
    c.kind = verb == "link-up" ? CommandKind::kLinkUp : CommandKind::kLinkDown;
    if (verb == "link-down" && argc == 1) {
      long long v = 0;
      if (!ParseInt(words[1], &v) || v < 0) return usage("[WPARAM]");
      c.value = static_cast<long>(v);
    } else if (argc != 0) {
      return usage(verb == "link-up" ? "" : "[WPARAM]");
    }
    if (!ownRole("VelkModem")) return false;
  } else if (verb == "status" || verb == "quit") {
    if (!arity(1, 1)) return usage("ROLE");
    c.kind = verb == "status" ? CommandKind::kStatus : CommandKind::kQuit;
    if (!namedRole()) return false;
  } else if (verb == "set") {
    if (argc < 3) return usage("ROLE KEY VALUE");
    c.kind = CommandKind::kSet;
    c.key = words[2];
    c.text = Join(words, 3);
    if (!namedRole()) return false;
  } else if (verb == "send" || verb == "post" || verb == "notify") {
    if (!arity(2, 4)) return usage("TARGET MSG [WPARAM [LPARAM]]");
    c.kind = verb == "send" ? CommandKind::kSend : verb == "post" ? CommandKind::kPost : CommandKind::kNotify;
    c.target = words[1];
    if (!ParseMessage(words[2], &c.msg)) return fail("no message " + words[2]);
    long long v = 0;
    if (argc >= 3) {
      if (!ParseInt(words[3], &v)) return fail("bad WPARAM " + words[3]);
      c.wParam = static_cast<WPARAM>(v);
    }
    if (argc >= 4) {
      if (!ParseInt(words[4], &v)) return fail("bad LPARAM " + words[4]);
      c.lParam = static_cast<LPARAM>(v);
    }
    // Pointer-carrying messages cannot be made from integers.
    if (c.msg == WM_COPYDATA || c.msg == WM_DEVICECHANGE || c.msg == WM_SETTEXT || c.msg == WM_GETTEXT)
      return fail("use copydata or device for that message");
    c.role = from;
  } else if (verb == "copydata" || verb == "copytext") {
    if (argc < 2 || (verb == "copydata" && argc > 3))
      return usage(verb == "copydata" ? "TARGET CODE [HEX]" : "TARGET CODE TEXT...");
    c.kind = CommandKind::kCopyData;
    c.target = words[1];
    if (!ParseCopyDataCode(words[2], &c.code)) return fail("no code " + words[2]);
    if (verb == "copydata") {
      if (argc == 3 && !ParseHexBytes(words[3], &c.bytes)) return fail("bad hex bytes " + words[3]);
    } else if (!Utf8ToCp949(Join(words, 3), &c.bytes)) {
      return fail("the text is not UTF-8");
    }
    c.role = from;
  } else if (verb == "destroy") {
    if (!arity(1, 1)) return usage("TARGET");
    c.kind = CommandKind::kDestroy;
    c.target = words[1];
    c.msg = WM_DESTROY;
    c.role = from;
  } else if (verb == "device" || verb == "sd") {
    size_t at = verb == "device" ? 2 : 1;
    if (verb == "device" ? !arity(2, 3) : !arity(1, 1))
      return usage(verb == "device" ? "insert|remove NAME [port|volume]" : "insert|remove");
    if (words[1] != "insert" && words[1] != "remove") return fail("insert or remove, not " + words[1]);
    c.kind = CommandKind::kDevice;
    c.attached = words[1] == "insert";
    c.deviceType = DBT_DEVTYP_PORT;
    std::string name = verb == "sd" ? std::string("DSK2:") : words[at];
    if (name.empty() || name.size() >= MAX_DEVCLASS_NAMELEN) return fail("bad device name");
    c.device.assign(name.begin(), name.end());
    for (unsigned char ch : name)
      if (ch >= 0x80) return fail("device names are ASCII");
    if (verb == "device" && argc == 3) {
      if (words[3] == "volume")
        c.deviceType = DBT_DEVTYP_VOLUME;
      else if (words[3] != "port")
        return usage("insert|remove NAME [port|volume]");
    }
  } else if (verb == "touch" || verb == "drag") {
    bool drag = verb == "drag";
    if (drag ? !arity(4, 5) : !arity(2, 2)) return usage(drag ? "X1 Y1 X2 Y2 [STEPS]" : "X Y");
    long long v[5] = {0, 0, 0, 0, 10};
    for (size_t i = 1; i <= argc; ++i)
      if (!ParseInt(words[i], &v[i - 1]) || v[i - 1] < -100000 || v[i - 1] > 100000)
        return fail("bad coordinate " + words[i]);
    if (drag && (v[4] < 1 || v[4] > 1000)) return fail("STEPS is 1..1000");
    // A finger never lands off the glass.
    for (size_t i = 0; i + 1 < (drag ? 4u : 2u); i += 2)
      if (v[i] < 0 || v[i] >= platform::kScreenWidth || v[i + 1] < 0 || v[i + 1] >= platform::kScreenHeight)
        return fail(std::to_string(v[i]) + " " + std::to_string(v[i + 1]) + " is outside the " +
                    std::to_string(platform::kScreenWidth) + " x " + std::to_string(platform::kScreenHeight) +
                    " screen");
    c.kind = drag ? CommandKind::kDrag : CommandKind::kTouch;
    c.x1 = static_cast<int>(v[0]);
    c.y1 = static_cast<int>(v[1]);
    c.x2 = static_cast<int>(v[2]);
    c.y2 = static_cast<int>(v[3]);
    c.steps = static_cast<int>(v[4]);
  } else if (verb == "screenshot") {
    if (!arity(1, 2)) return usage("FILE [TITLE]");
    c.kind = CommandKind::kScreenshot;
    c.text = words[1];
    c.target = argc == 2 ? words[2] : std::string("Velkaris");
  } else if (verb == "dispatch") {
    if (argc < 1) return usage("LINE...");
    c.kind = CommandKind::kDispatch;
    c.text = Join(words, 1);
  } else if (verb == "offer" || verb == "push" || verb == "notice" || verb == "fault") {
    c.kind = CommandKind::kDispatch;
    c.text = Join(words, 0);
  } else {
    return fail("unknown command " + verb);
  }
  *out = std::move(c);
  return true;
}

}  // namespace velk::sim
