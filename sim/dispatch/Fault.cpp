#include "dispatch/Fault.h"

namespace velk::sim {

namespace {
struct Named {
  FaultKind kind;
  const char* name;
};
constexpr Named kNames[] = {
    {FaultKind::kNone, "none"},
    {FaultKind::kStall, "stall"},
    {FaultKind::kCloseAfterHeader, "close-after-header"},
    {FaultKind::kCloseMidReply, "close-mid-reply"},
    {FaultKind::kPartial, "partial"},
    {FaultKind::kRefuse, "refuse"},
    {FaultKind::kDrop, "drop"},
    {FaultKind::kWrongType, "wrong-type"},
    {FaultKind::kExcess, "excess"},
    {FaultKind::kCorruptEcho, "corrupt-echo"},
    {FaultKind::kShortTotal, "short-total"},
    {FaultKind::kDrip, "drip"},
    {FaultKind::kGarbage, "garbage"},
    {FaultKind::kReset, "reset"},
    {FaultKind::kOtherReply, "other-reply"},
    {FaultKind::kNeverAccept, "never-accept"},
};
}  // namespace

bool ParseFaultKind(const std::string& name, FaultKind* out) {
  for (const Named& n : kNames) {
    if (name == n.name && n.kind != FaultKind::kNone) {
      *out = n.kind;
      return true;
    }
  }
  return false;
}

const char* FaultName(FaultKind kind) {
  for (const Named& n : kNames)
    if (n.kind == kind) return n.name;
  return "none";
}

}  // namespace velk::sim
