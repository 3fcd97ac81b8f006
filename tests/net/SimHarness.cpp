#include "SimHarness.h"

#include "dispatch/DispatchServer.h"

namespace velk::test {

struct SimHarness::Impl {
  explicit Impl(sim::DispatchConfig c) : server(std::move(c)) {}
  sim::DispatchServer server;
};

SimHarness::SimHarness(const std::string& now14) {
  sim::DispatchConfig config;
  config.clock = [now14] { return now14; };
  impl_.reset(new Impl(config));
}

SimHarness::SimHarness(const std::string& now14, const std::string& noticeTarget, const std::string& callInfoTarget) {
  sim::DispatchConfig config;
  config.clock = [now14] { return now14; };
  config.noticeTarget = noticeTarget;
  config.callInfoTarget = callInfoTarget;
  impl_.reset(new Impl(config));
}

SimHarness::~SimHarness() { Stop(); }
bool SimHarness::Start() { return impl_->server.Start(); }
void SimHarness::Stop() { impl_->server.Stop(); }
std::string SimHarness::Error() const { return impl_->server.Error(); }
uint16_t SimHarness::Port() const { return impl_->server.Port(); }
void SimHarness::QueueFault(uint8_t type, sim::Fault fault) { impl_->server.QueueFault(type, fault); }
void SimHarness::Clear() { impl_->server.ClearQueues(); }
void SimHarness::QueueOffer(const sim::CallOffer& offer) { impl_->server.QueueOffer(offer); }
bool SimHarness::PushOffer(const sim::CallOffer& offer, std::string* callId) {
  return impl_->server.PushOffer(offer, callId);
}
void SimHarness::SetNotice(const sim::Notice& notice) { impl_->server.SetNotice(notice); }
std::vector<sim::RequestRecord> SimHarness::Records() const { return impl_->server.Records(); }
sim::Scenario SimHarness::GetScenario() const { return impl_->server.GetScenario(); }
void SimHarness::SetScenario(const sim::Scenario& scenario) { impl_->server.SetScenario(scenario); }
bool SimHarness::PushNotice(const std::string& cp949) { return impl_->server.Udp().PushNotice(cp949); }
bool SimHarness::PushTrackNow() { return impl_->server.Udp().PushTrackNow(); }
bool SimHarness::PushNearby(unsigned seconds, const std::string& cp949) {
  return impl_->server.Udp().PushNearby(seconds, cp949);
}
bool SimHarness::PushRawFrom(const std::string& source, bool toCallInfo, const std::string& bytes) {
  return impl_->server.Udp().PushRawFrom(source, toCallInfo, bytes);
}
void SimHarness::QueueReply(uint8_t type, const std::string& bytes) { impl_->server.QueueReply(type, bytes); }

}  // namespace velk::test
