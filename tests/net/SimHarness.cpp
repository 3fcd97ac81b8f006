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
void SimHarness::QueueReply(uint8_t type, const std::string& bytes) { impl_->server.QueueReply(type, bytes); }

}  // namespace velk::test
