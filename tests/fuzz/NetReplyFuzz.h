// Shared pieces of the dispatch-reply fuzz targets: a place-list sink that reads every byte it is
// handed (so a list reaching past its reply is caught, and one longer than the search keeps) and the invariant of the reply reader.
#pragma once

#include <cstdlib>

#include "CCall_Packet_Exchange.h"
#include "CReplyReader.h"
#include "IPoiResultSink.h"

namespace velk::fuzz {

class TouchingSink : public IPoiResultSink {
 public:
  int SetCallPoiResult(const char* pData, unsigned nLength) override {
    if (nLength > CCall_Packet_Exchange::PLACE_LIST_MAX) std::abort();
    unsigned sum = 0;
    for (unsigned i = 0; i < nLength; i++) sum += static_cast<unsigned char>(pData[i]);
    last = sum;
    return nLength > 0;
  }
  unsigned last = 0;
};

// No reply is read past the total it announced, nor past the bytes that came.
inline void CheckReader(const CReplyReader& r, size_t size) {
  if (r.GetConsumed() > r.GetTotal() && r.GetTotal() != 0) std::abort();
  if (static_cast<size_t>(r.GetConsumed()) > size) std::abort();
}

}  // namespace velk::fuzz
