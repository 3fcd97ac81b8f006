// The replies that have no target of their own, on arbitrary bytes behind a selector byte: the
// login, the boarding result, the call information on the track connection, the deferred
// payment, the waiting-area registration, the tachograph echo, and the reply reader itself run
// by a script of reads, skips and drains. Each checks that nothing is read past what came, that
// the word says the fixed part came exactly when it did, and reads every getter afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ByteOrder.h"
#include "CCall_Packet_CallLogin.h"
#include "CCall_Packet_CallResult.h"
#include "CCall_Packet_DeferredPayment.h"
#include "CCall_Packet_SendGps.h"
#include "CCall_Packet_Tacho.h"
#include "CCall_Packet_WaitArea.h"
#include "FuzzDevice.h"
#include "NetDefs.h"
#include "NetReplyFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::UseTemporaryDevice();
  return 0;
}

namespace {

// The fixed part is in exactly when the bytes hold it: REQ_REPLY_READ says so, whatever the
// total claims.
void CheckFixed(int bits, size_t size, size_t fixed) {
  if (((bits & REQ_REPLY_READ) != 0) != (size >= fixed)) std::abort();
  if ((bits & ~(REQ_REPLY_READ | REQ_ERR_RECEIVE)) != 0) std::abort();
}

void CallInfoGetters(const CCall_Packet_CallInfo& info) {
  static char text[256], small[32];
  info.GetStartName(text, sizeof text, "fuzz");
  info.GetArrivalName(text, sizeof text, "fuzz");
  info.GetMemo(text, sizeof text, "fuzz");
  info.GetAdditionalFee(text, sizeof text, "fuzz");
  info.GetReserveTime(small, 18);
  info.GetPhoneNumber(small, 15);
  info.GetCallId(small, 15);
  volatile DWORD n = info.GetStartX() + info.GetStartY() + info.GetArrivalX() + info.GetArrivalY() +
                     static_cast<DWORD>(info.IsPhoneDisplay() + info.IsVoiceCall());
  (void)n;
}

// A byte of head length (high half) and operation count (low half), then the operations, two
// bytes each (what, and a length), then the reply.
void RunReader(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int head = 4 + (data[0] >> 4) * 13;
  const size_t script = (data[0] & 15u) * 2;
  if (size < 1 + script) return;
  const uint8_t* ops = data + 1;
  const uint8_t* reply = data + 1 + script;
  const size_t replySize = size - 1 - script;
  CReplyReader r(reply, static_cast<int>(replySize), "fuzz");
  static BYTE buf[256];
  if (!r.ReadHead(buf, head)) {
    if (replySize >= static_cast<size_t>(head)) std::abort();
    return;
  }
  if (r.GetTotal() < r.GetConsumed()) std::abort();
  for (size_t i = 0; i + 1 < script; i += 2) {
    const int n = ops[i + 1];
    const long long before = r.GetConsumed();
    int ok = 0;
    switch (ops[i] % 6) {
      case 0: ok = r.ReadFixed(buf, n); break;
      case 1: ok = r.Read(buf, n); break;
      case 2: ok = r.ReadKeep(buf, n * 16, n); break;
      case 3: ok = r.Skip(n * 256); break;
      case 4: ok = r.DrainRest(); break;
      default: r.Resync(); ok = 1; break;
    }
    velk::fuzz::CheckReader(r, replySize);
    if (!ok && !r.IsBroken() && r.GetConsumed() != before) std::abort();  // a refused part reads nothing
    if (ok && r.GetConsumed() < before) std::abort();
  }
  r.DrainRest();
  velk::fuzz::CheckReader(r, replySize);
  // A drain that succeeded leaves nothing of the total.
  if (!r.IsBroken() && r.GetRemaining() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0] % 7;
  data++;
  size--;
  CReplyReader reader(data, static_cast<int>(size), "fuzz");
  switch (which) {
    case 0: {
      static CCall_Packet_CallLogin* s_p = new CCall_Packet_CallLogin;
      CheckFixed(s_p->ReadReply(&reader), size, 72);
      volatile int ok = s_p->IsLoginOk();
      (void)ok;
      break;
    }
    case 1: {
      static CCall_Packet_CallResult* s_p = new CCall_Packet_CallResult;
      const int bits = s_p->ReadReply(&reader);
      if ((bits & REQ_REPLY_READ) && (size < 178 || s_p->GetReplyHeader().GetType() != PKT_TYPE_CALLRESULT)) std::abort();
      if ((bits & REQ_REPLY_READ) && reader.GetRemaining() != 0) std::abort();
      CallInfoGetters(s_p->GetCallInfo());
      break;
    }
    case 2: {
      static CCall_Packet_SendGps* s_p = new CCall_Packet_SendGps;
      const int bits = s_p->ReadCallInfoReply(&reader);
      if ((bits & REQ_REPLY_READ) && s_p->GetReplyHeader().GetType() != PKT_TYPE_CALLRESULT) std::abort();
      static char text[256], small[32];
      s_p->GetStartName(text, sizeof text);
      s_p->GetArrivalName(text, sizeof text);
      s_p->GetMemo(text, sizeof text);
      s_p->GetAdditionalFee(text, sizeof text);
      s_p->GetReserveTime(small, 18);
      s_p->GetPhoneNumber(small, 15);
      break;
    }
    case 3: {
      static CCall_Packet_DeferredPayment* s_p = new CCall_Packet_DeferredPayment;
      CheckFixed(s_p->ReadReply(&reader), size, 70);
      volatile int ok = s_p->IsPaymentOk();
      (void)ok;
      break;
    }
    case 4: {
      static CCall_Packet_WaitArea* s_p = new CCall_Packet_WaitArea;
      CheckFixed(s_p->ReadReply(&reader), size, 105);
      static char name[32];
      s_p->GetReply().GetWaitAreaName(name, sizeof name);
      volatile int n = s_p->GetReply().GetWaitAreaCode() + s_p->GetReply().GetWaitAreaRegistered() +
                       s_p->GetReply().GetWaitAreaNumber();
      (void)n;
      break;
    }
    case 5: {
      static CCall_Packet_Tacho* s_p = new CCall_Packet_Tacho;
      CheckFixed(s_p->ReadReply(&reader), size, 151);
      volatile int ok = s_p->IsEchoOk();
      (void)ok;
      break;
    }
    default:
      RunReader(data, size);
      return 0;
  }
  velk::fuzz::CheckReader(reader, size);
  return 0;
}
