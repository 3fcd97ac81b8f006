// Fault switches: how the server spoils its answer to one request. A fault is queued for a
// message type (or for any) and used by the next request of that type.
#pragma once

#include <cstdint>
#include <string>

namespace velk::sim {

enum class FaultKind {
  kNone,
  kStall,             // hold the reply: arg ms (0: until the peer closes), then send it
  kCloseAfterHeader,  // send the reply's 65-byte header, then close
  kCloseMidReply,     // send arg bytes of the reply (0: half of it), then close
  kPartial,           // send arg bytes of the reply (0: half of it), then hold until the peer closes
  kRefuse,            // close at once, without reading the request (for "any": at accept)
  kDrop,              // read the request whole, send nothing, close
  kWrongType,         // the reply's message type becomes arg (0: 99)
  kExcess,            // arg bytes (0: 16) more, counted in the reply's total length
  kCorruptEcho,       // a tachograph echo whose chunk number is one off
  kShortTotal,        // the reply's total length becomes arg (0: 65), shorter than its fixed part
  kDrip,              // the reply one byte every arg ms (0: 1000), as long as the peer stays
  kGarbage,           // arg bytes (0: 256) of noise in place of the reply, then close
  kReset,             // send arg bytes of the reply (0: half of it), then reset the connection
  kOtherReply,        // the reply that a request of type arg would get (0: a login's, or for a
                      // login the vehicle state's)
  kNeverAccept,       // connections are no longer accepted for arg ms (0: until cleared): the
                      // listener's queue is kept full, so a connect never completes
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  uint32_t arg = 0;
};

// "stall", "close-after-header", "close-mid-reply", "partial", "refuse", "drop",
// "wrong-type", "excess", "corrupt-echo", "short-total", "drip", "garbage", "reset",
// "other-reply", "never-accept"; false for anything else.
bool ParseFaultKind(const std::string& name, FaultKind* out);
const char* FaultName(FaultKind kind);

// Message type numbers 1..255, or "any" (0).
constexpr uint8_t kAnyType = 0;

}  // namespace velk::sim
