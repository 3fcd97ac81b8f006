// The voice search's side of a reply's place list: keeps every list it is handed.
#pragma once

#include <string>
#include <vector>

#include "IPoiResultSink.h"

namespace velk::test {

class PoiSink : public IPoiResultSink {
 public:
  int SetCallPoiResult(const char* pData, unsigned nLength) override {
    lists.emplace_back(pData, nLength);
    return 1;
  }
  std::vector<std::string> lists;
};

}  // namespace velk::test
