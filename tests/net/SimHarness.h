// The simulated dispatch server behind a header free of the host's socket declarations (the
// server's own headers and the device's Winsock cannot meet in one translation unit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/Fault.h"
#include "dispatch/RequestRecord.h"
#include "dispatch/Scenario.h"

namespace velk::test {

class SimHarness {
 public:
  // A server on a free loopback port whose clock reads `now14` (YYYYMMDDhhmmss).
  explicit SimHarness(const std::string& now14);
  // The same, pushing UDP to these "host:port" targets (the terminal's ports 10002 and 10003).
  SimHarness(const std::string& now14, const std::string& noticeTarget, const std::string& callInfoTarget);
  ~SimHarness();
  bool Start();
  void Stop();
  std::string Error() const;
  uint16_t Port() const;

  void QueueFault(uint8_t type, sim::Fault fault);
  // Drops queued faults, replies and offers, and ends a hold of never-accept.
  void Clear();
  void QueueOffer(const sim::CallOffer& offer);
  bool PushOffer(const sim::CallOffer& offer, std::string* callId);
  void SetNotice(const sim::Notice& notice);
  std::vector<sim::RequestRecord> Records() const;
  sim::Scenario GetScenario() const;
  void SetScenario(const sim::Scenario& scenario);
  // UDP pushes from the server's own address, and any bytes from another loopback source.
  bool PushNotice(const std::string& cp949);
  bool PushTrackNow();
  bool PushNearby(unsigned seconds, const std::string& cp949);
  bool PushRawFrom(const std::string& source, bool toCallInfo, const std::string& bytes);
  // Exactly these bytes answer the next request of the type.
  void QueueReply(uint8_t type, const std::string& bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velk::test
