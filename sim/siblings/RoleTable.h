// The sibling programs the terminal program talks to: the window each one shows (title and class,
// as the program looks for it) and how the simulator plays it.
#pragma once

#include <string>

namespace velk::sim {

enum class Behaviour {
  kRecord,  // records what it receives, answers nothing
  kModem,   // data link, phone number, version, volume, SMS
  kMeter,   // meter state, boarding and alighting
};

struct RoleSpec {
  const char* name;
  const char16_t* title;
  const char16_t* className;
  Behaviour behaviour;
  // A WM_DESTROY from another program (the terminal closes the card program at login and stops
  // the meter program after the device setup) removes the window and ends the program; other
  // roles only record it.
  bool closesOnForeignDestroy;
};

// The role of that name (case-insensitive), or NULL.
const RoleSpec* FindRole(const std::string& name);
// The role whose window has that title (case-insensitive), or NULL.
const RoleSpec* FindRoleByTitle(const std::u16string& title);
// Every role, in table order.
const RoleSpec* RolesBegin();
const RoleSpec* RolesEnd();
// "VelkModem, VelkMeter, ..." for usage texts.
std::string RoleNames();

}  // namespace velk::sim
