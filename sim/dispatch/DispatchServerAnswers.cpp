// The scenario's answers: what the server replies to each message type, and what it remembers
// of each terminal (vehicle state, waiting area) and of each call it offered.
#include <cstdio>
#include <cstdlib>

#include "dispatch/DispatchServer.h"
#include "dispatch/Layout.h"
#include "dispatch/Wire.h"

namespace velk::sim {

namespace L = layout;

namespace {

// Vehicle-state kinds of a request: 2 back to waiting, 3 rest, 4 external call, 5 its end.
uint8_t StateAfter(uint8_t kind, uint8_t state) {
  switch (kind) {
    case 2: return 1;
    case 3: return 3;
    case 4: return 6;
    case 5: return 1;
    default: return state;
  }
}

// Call-info request types.
constexpr uint8_t kAccept = 1;
constexpr uint8_t kCancel = 2;
constexpr uint8_t kAutoCancel = 3;
constexpr uint8_t kBoarded = 4;
constexpr uint8_t kBoardingFailed = 5;
constexpr uint8_t kCancelAfterAccept = 6;
constexpr uint8_t kConfirm = 8;

constexpr uint8_t kDispatched = 1;
constexpr uint8_t kLost = 2;
constexpr uint8_t kNoCall = 4;

// A waiting area counts as the car's when its base position lies within about 1.5 km.
constexpr long kAreaRadius = 540;  // 1/36000 degree of latitude

}  // namespace

DispatchServer::Answer DispatchServer::AnswerLocked(const RequestRecord& rec, const std::shared_ptr<Connection>& c) {
  const std::string header = rec.raw.substr(0, L::kHeader);
  const uint8_t type = rec.header.type;
  c->lastHeader = header;
  if (type == L::kSendGps || type == L::kCallResult) {
    // The connection a track report came on is the one offers can be pushed on; a call answer
    // on it keeps it so.
    auto t = track_.lock();
    if (type == L::kSendGps || t == c) track_ = c;
  }
  Terminal& term = terminals_.try_emplace(rec.header.phone, Terminal{scenario_.vehicleState, 0, false, 0}).first->second;

  auto queued = replies_.find(type);
  if (queued != replies_.end() && !queued->second.empty()) {
    Answer a{queued->second.front(), {}};
    queued->second.pop_front();
    return a;
  }
  switch (type) {
    case L::kCallLogin: {
      bool ok = scenario_.loginAccepted && (scenario_.loginDriver == 0 || scenario_.loginDriver == rec.header.driver);
      return {ReplyBuilder::Login(header, ok), {}};
    }
    case L::kCarState: return {AnswerCarState(rec, term), {}};
    case L::kSendGps: return AnswerTrack(rec, term);
    case L::kCallResult: return {AnswerCallInfo(rec), {}};
    case L::kWaitAreaReg: return {AnswerWaitArea(rec, term), {}};
    case L::kWaitAreaList: return {ReplyBuilder::WaitAreaList(header, scenario_.waitAreas), {}};
    case L::kDeferredPayment: return {ReplyBuilder::Payment(header, scenario_.paymentAccepted), {}};
    case L::kTacho: return {ReplyBuilder::TachoEcho(rec.raw), {}};
    default: return {};
  }
}

std::string DispatchServer::AnswerCarState(const RequestRecord& rec, Terminal& t) {
  t.vehicleState = StateAfter(rec.header.subType, t.vehicleState);
  std::string time = scenario_.serverTime.empty() ? Now14() : scenario_.serverTime;
  return ReplyBuilder::CarState(rec.raw, scenario_, t.vehicleState, time, NoticeFor(rec));
}

DispatchServer::Answer DispatchServer::AnswerTrack(const RequestRecord& rec, Terminal& t) {
  const std::string header = rec.raw.substr(0, L::kHeader);
  ++trackReports_;
  std::optional<CallOffer> offer;
  if (!offers_.empty()) {
    offer = offers_.front();
    offers_.pop_front();
  } else if (scenario_.offerEvery && trackReports_ % scenario_.offerEvery == 0) {
    offer = scenario_.offer;
  }
  if (!offer) return {ReplyBuilder::TrackNotice(header, AreaFor(rec, t), NoticeFor(rec)), {}};

  CallOffer call = AssignCall(*offer);
  Answer a{ReplyBuilder::CallInfo(header, 0, call), {}};
  bool followUp = call.followUp < 0 ? !IsAcceptType(call.type) : call.followUp == 1;
  if (followUp) {
    // An assigned call: the dispatch result follows unasked, as the terminal waits for it.
    CallOffer& stored = calls_[call.callId];
    stored.state = scenario_.dispatchGranted ? kDispatched : kLost;
    a.followUp = ReplyBuilder::CallInfo(header, kAccept, stored);
  }
  return a;
}

std::string DispatchServer::AnswerCallInfo(const RequestRecord& rec) {
  const std::string& id = rec.header.callId;
  auto it = calls_.find(id);
  CallOffer call;
  if (it != calls_.end()) {
    call = it->second;
  } else {
    call.phone.clear();
    call.callId = id;
    call.state = kNoCall;
    call.version = 5;
  }
  switch (rec.header.subType) {
    case kAccept:
      if (it != calls_.end()) call.state = scenario_.dispatchGranted ? kDispatched : kLost;
      break;
    case kConfirm:
    case kBoarded:
      if (call.state != kDispatched) call.state = kNoCall;
      break;
    case kCancel:
    case kAutoCancel:
    case kBoardingFailed:
    case kCancelAfterAccept:
      call.state = kNoCall;
      break;
    default:
      break;
  }
  if (it != calls_.end()) it->second = call;
  return ReplyBuilder::CallInfo(rec.raw, rec.header.subType, call);
}

std::string DispatchServer::AnswerWaitArea(const RequestRecord& rec, Terminal& t) {
  const uint16_t code = rec.header.waitArea;
  const WaitArea* area = nullptr;
  for (const WaitArea& w : scenario_.waitAreas)
    if (code != 0 && w.code == code) area = &w;
  if (!area) {
    t.registered = false;
    t.areaCode = 0;
    t.queue = 0;
    return ReplyBuilder::WaitAreaReg(rec.raw, AreaState{});
  }
  unsigned ahead = 0;
  for (const auto& [phone, other] : terminals_)
    if (&other != &t && other.registered && other.areaCode == code) ++ahead;
  t.registered = true;
  t.areaCode = code;
  t.queue = static_cast<uint8_t>(scenario_.queueBase + ahead);
  return ReplyBuilder::WaitAreaReg(rec.raw, AreaState{code, 1, t.queue, CutText(area->name, 32)});
}

AreaState DispatchServer::AreaFor(const RequestRecord& rec, const Terminal& t) const {
  uint16_t code = t.registered ? t.areaCode : scenario_.trackAreaCode;
  const WaitArea* area = nullptr;
  if (code != 0) {
    for (const WaitArea& w : scenario_.waitAreas)
      if (w.code == code) area = &w;
  } else if (rec.block && rec.block->baseLon != 0 && rec.block->baseLat != 0) {
    long best = kAreaRadius * kAreaRadius + 1;
    for (const WaitArea& w : scenario_.waitAreas) {
      // A degree of longitude is about 0.79 of a degree of latitude around Seoul.
      long dx = (static_cast<long>(w.lon) - rec.block->baseLon) * 79 / 100;
      long dy = static_cast<long>(w.lat) - rec.block->baseLat;
      long d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        area = &w;
      }
    }
  }
  if (!area) return AreaState{};
  bool here = t.registered && t.areaCode == area->code;
  return AreaState{area->code, static_cast<uint8_t>(here ? 1 : 0), here ? t.queue : uint8_t{0},
                   CutText(area->name, 32)};
}

const Notice* DispatchServer::NoticeFor(const RequestRecord& rec) const {
  if (!notice_) return nullptr;
  if (!notice_->date.empty() && rec.header.lastNotice == notice_->date) return nullptr;
  return &*notice_;
}

CallOffer DispatchServer::AssignCall(CallOffer offer) {
  if (offer.callId.empty()) {
    char seq[8];
    std::snprintf(seq, sizeof seq, "%03u", ++callSeq_ % 1000);
    offer.callId = Now14().substr(2, 12) + seq;
  }
  calls_[offer.callId] = offer;
  return offer;
}

std::string DispatchServer::OtherReplyLocked(const RequestRecord& rec, uint32_t type) const {
  const std::string header = rec.raw.substr(0, L::kHeader);
  if (type == 0) type = rec.header.type == L::kCallLogin ? L::kCarState : L::kCallLogin;
  // Only replies made from the header alone: another request's state stays as it was.
  switch (type) {
    case L::kCarState:
      return ReplyBuilder::CarState(header, scenario_, scenario_.vehicleState, Now14(), nullptr);
    case L::kWaitAreaList: return ReplyBuilder::WaitAreaList(header, scenario_.waitAreas);
    case L::kDeferredPayment: return ReplyBuilder::Payment(header, scenario_.paymentAccepted);
    case L::kWaitAreaReg: return ReplyBuilder::WaitAreaReg(header, AreaState{});
    case L::kSendGps: return ReplyBuilder::TrackNotice(header, AreaState{}, nullptr);
    default: return ReplyBuilder::Login(header, scenario_.loginAccepted);
  }
}

}  // namespace velk::sim
