// A call offer's record and its versioned tails on arbitrary bytes, behind a header that
// announces exactly them, with the text and reservation getters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "CCall_Packet_CallInfo.h"
#include "CCall_Packet_Header.h"
#include "FuzzDevice.h"
#include "NetReplyFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::UseTemporaryDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Exactly the reply's bytes: any read past them is a fault.
  std::vector<BYTE> reply(CCall_Packet_Header::SIZE + size);
  PutBe32(reply.data(), static_cast<DWORD>(reply.size()));
  reply[21] = 5;
  if (size) memcpy(reply.data() + CCall_Packet_Header::SIZE, data, size);
  CReplyReader reader(reply.data(), static_cast<int>(reply.size()), "fuzz");
  CCall_Packet_Header header;
  if (!reader.ReadHead(header.GetData(), CCall_Packet_Header::SIZE)) std::abort();
  CCall_Packet_CallInfo info;
  if (info.Read(&reader) && reader.GetRemaining() != 0) std::abort();
  velk::fuzz::CheckReader(reader, reply.size());
  char text[256], time[18], id[15];
  info.GetStartName(text, sizeof text, "fuzz");
  info.GetArrivalName(text, sizeof text, "fuzz");
  info.GetMemo(text, sizeof text, "fuzz");
  info.GetAdditionalFee(text, sizeof text, "fuzz");
  info.GetReserveTime(time, sizeof time);
  info.GetCallId(id, sizeof id);
  info.GetPhoneNumber(id, sizeof id);
  return 0;
}
