#include "siblings/RoleTable.h"

#include <strings.h>

#include "platform/widestr.h"

namespace velk::sim {
namespace {

// Titles are the ones the terminal looks for; classes are ours except the base navigation
// program's, which the terminal also names.
constexpr RoleSpec kRoles[] = {
    {"VelkModem", u"VelkModem", u"VelkModem", Behaviour::kModem, false},
    {"VelkMeter", u"VelkMeter", u"VelkMeter", Behaviour::kMeter, true},
    {"VelkChecker", u"VelkChecker", u"VelkChecker", Behaviour::kRecord, false},
    {"Launcher", u"Launcher", u"Launcher", Behaviour::kRecord, false},
    {"AccountManager", u"AccountManager", u"AccountManager", Behaviour::kRecord, true},
    {"SKNavi", u"SKNavi", u"SDL_ipc", Behaviour::kRecord, false},
    {"GiNi", u"GiNi", u"GiNi", Behaviour::kRecord, false},
    {"DMBPLAYER", u"DMBPLAYER", u"DMBPLAYER", Behaviour::kRecord, false},
    {"SETUP", u"SETUP", u"SETUP", Behaviour::kRecord, false},
    {"TRVWQPAN", u"TRVWQPAN", u"TRVWQPAN", Behaviour::kRecord, false},
    {"DShowADT", u"DShowADT", u"DShowADT", Behaviour::kRecord, false},
    {"Hotwindow", u"Hotwindow", u"Hotwindow", Behaviour::kRecord, false},
};

}  // namespace

const RoleSpec* FindRole(const std::string& name) {
  for (const RoleSpec& r : kRoles)
    if (strcasecmp(r.name, name.c_str()) == 0) return &r;
  return nullptr;
}

const RoleSpec* FindRoleByTitle(const std::u16string& title) {
  for (const RoleSpec& r : kRoles)
    if (_wcsicmp(r.title, title.c_str()) == 0) return &r;
  return nullptr;
}

const RoleSpec* RolesBegin() { return kRoles; }
const RoleSpec* RolesEnd() { return kRoles + sizeof kRoles / sizeof kRoles[0]; }

std::string RoleNames() {
  std::string out;
  for (const RoleSpec& r : kRoles) {
    if (!out.empty()) out += ", ";
    out += r.name;
  }
  return out;
}

}  // namespace velk::sim
