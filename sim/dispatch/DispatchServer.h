// The simulated dispatch server: a TCP listener on loopback that reads each request by its
// header's total length, records it, and answers it from its scenario, as the terminal's server
// would. Pushes UDP datagrams to the terminal. Tests drive it in process; velk-dispatch runs it
// as a program.
//
// Threads: one accepting, one per connection (a connection carries any number of requests in
// turn, so the kept-open track and tachograph connections work like the per-request ones).
// Every public method is thread-safe. Stop() (or the destructor) ends and joins them all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ServedConnection.h"
#include "dispatch/Fault.h"
#include "dispatch/RecordLog.h"
#include "dispatch/ReplyBuilder.h"
#include "dispatch/Scenario.h"
#include "dispatch/Socket.h"
#include "dispatch/UdpPusher.h"

namespace velk::sim {

struct DispatchConfig {
  std::string listen = "127.0.0.1:0";  // port 0: any free port, see Port()
  std::string recordPath;              // JSON lines; empty: in memory only
  std::string pushFrom = "127.0.0.1";  // source of the UDP pushes
  std::string noticeTarget = "127.0.0.1:10002";
  std::string callInfoTarget = "127.0.0.1:10003";
  Scenario scenario = DefaultScenario();
  // The server's local time as 14 digits YYYYMMDDhhmmss; empty: the host clock in Korea time.
  std::function<std::string()> clock;
  // Told one line for each request the server could not answer (also in its record's error).
  std::function<void(const std::string&)> log;
};

class DispatchServer {
 public:
  explicit DispatchServer(DispatchConfig config = DispatchConfig());
  ~DispatchServer();
  DispatchServer(const DispatchServer&) = delete;
  DispatchServer& operator=(const DispatchServer&) = delete;

  // Binds, listens and starts serving. False with Error() when an address or the record file
  // does not work.
  bool Start();
  void Stop();
  // Asks the server to stop from any thread; the owner sees StopRequested and calls Stop.
  void RequestStop() { stopping_ = true; }
  bool StopRequested() const { return stopping_; }
  bool Running() const { return running_; }
  uint16_t Port() const { return port_; }
  std::string Error() const;

  Scenario GetScenario() const;
  void SetScenario(const Scenario& scenario);
  // A notice for the track and vehicle-state replies until a terminal reports its date as its
  // last notice (an empty date: with every reply until cleared).
  void SetNotice(const Notice& notice);
  void ClearNotice();

  // The next request of `type` (kAnyType: of any type) gets this fault; queued faults are used
  // in order. A refusal for any type closes the next connection as it is accepted.
  void QueueFault(uint8_t type, Fault fault);
  // The next request of `type` is answered with exactly these bytes (faults still apply).
  void QueueReply(uint8_t type, std::string bytes);
  // The next track report is answered with this call offer.
  void QueueOffer(const CallOffer& offer);
  // Drops queued faults, replies and offers.
  void ClearQueues();

  // Sends a call offer now, unasked, on the open track-report connection. False when none is
  // open. *callId receives the call's ID.
  bool PushOffer(const CallOffer& offer, std::string* callId = nullptr);
  // Any bytes on the open track-report connection.
  bool PushTrackBytes(const std::string& bytes);
  bool TrackConnectionOpen() const;

  UdpPusher& Udp() { return udp_; }
  // The server's local time, 14 digits YYYYMMDDhhmmss.
  std::string Now14() const;

  std::vector<RequestRecord> Records() const { return log_.Records(); }
  size_t RecordCount() const { return log_.Count(); }
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const { return log_.WaitFor(n, timeout); }

 private:
  struct Connection : velk::sim::ServedConnection {
    std::string lastHeader;  // under the server's mu_
  };
  // Per terminal (by phone number): what the server remembers of it.
  struct Terminal {
    uint8_t vehicleState = 1;
    uint16_t areaCode = 0;
    bool registered = false;
    uint8_t queue = 0;
  };
  struct Answer {
    std::string reply;
    std::string followUp;  // sent unasked right behind the reply
  };

  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> c);
  void SendWithFault(Connection& c, const RequestRecord& rec, Answer answer, Fault fault, bool* keepOpen);
  bool HoldWhileOpen(Connection& c, uint32_t ms);
  // never-accept: fills the listener's queue with connections of its own, so that the host
  // completes no other connect; they are accepted and dropped once the hold ends.
  void BlockAccepting(uint32_t ms);
  bool AcceptBlockedLocked();
  std::string OtherReplyLocked(const RequestRecord& rec, uint32_t type) const;
  bool Write(Connection& c, const std::string& bytes);
  void CloseConnection(Connection& c);
  void ResetConnection(Connection& c);
  void Record(RequestRecord rec);
  std::optional<Fault> TakeFault(uint8_t type);

  // DispatchServerAnswers.cpp: the scenario's answer to one request, under mu_.
  Answer AnswerLocked(const RequestRecord& rec, const std::shared_ptr<Connection>& c);
  std::string AnswerCarState(const RequestRecord& rec, Terminal& t);
  Answer AnswerTrack(const RequestRecord& rec, Terminal& t);
  std::string AnswerCallInfo(const RequestRecord& rec);
  std::string AnswerWaitArea(const RequestRecord& rec, Terminal& t);
  AreaState AreaFor(const RequestRecord& rec, const Terminal& t) const;
  const Notice* NoticeFor(const RequestRecord& rec) const;
  CallOffer AssignCall(CallOffer offer);

  DispatchConfig config_;
  RecordLog log_;
  UdpPusher udp_;

  mutable std::mutex mu_;
  std::string error_;
  Scenario scenario_;
  std::optional<Notice> notice_;
  std::map<uint8_t, std::deque<Fault>> faults_;
  std::map<uint8_t, std::deque<std::string>> replies_;
  std::deque<CallOffer> offers_;
  std::map<std::string, Terminal> terminals_;
  std::map<std::string, CallOffer> calls_;  // by call ID
  std::weak_ptr<Connection> track_;
  std::vector<std::shared_ptr<Connection>> conns_;
  uint64_t nextConnection_ = 1;
  std::vector<Fd> acceptFillers_;  // under mu_: the never-accept fault's own connections
  bool acceptBlocked_ = false;
  std::chrono::steady_clock::time_point acceptBlockedUntil_{};  // max(): until cleared
  unsigned trackReports_ = 0;
  unsigned callSeq_ = 0;

  Fd listen_;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace velk::sim
