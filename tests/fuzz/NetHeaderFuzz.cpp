// A reply's header and fixed part on arbitrary bytes: the announced total is checked before
// anything uses it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CCall_Packet_Header.h"
#include "FuzzDevice.h"
#include "NetReplyFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::UseTemporaryDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCall_Packet_Header header;
  CReplyReader reader(data, static_cast<int>(size), "fuzz");
  if (reader.ReadHead(header.GetData(), CCall_Packet_Header::SIZE)) {
    // A total below the header counts as the header itself.
    const long long nAnnounced = header.GetLength();
    if (reader.GetTotal() != (nAnnounced < CCall_Packet_Header::SIZE ? CCall_Packet_Header::SIZE : nAnnounced))
      std::abort();
    volatile int n = header.GetType() + header.GetSubType() + header.CheckStatus() + header.GetStatus();
    (void)n;
    reader.DrainRest();
  }
  velk::fuzz::CheckReader(reader, size);
  return 0;
}
