// The voice search's readers of outside bytes: a dispatch reply's place list (SetCallPoiResult)
// and a run of places as the voice server sends them (CPoiRecord::Parse), on arbitrary bytes.
// Every place kept must have its address end within its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CPoiRecord.h"
#include "CVoiceData.h"
#include "FuzzDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzz::UseTemporaryDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CVoiceData* s_pVoice = new CVoiceData;  // never loaded: nothing is written
  if (size == 0) return 0;
  // An exact copy: reading one byte past it is caught.
  std::vector<char> bytes(data + 1, data + size);
  if (data[0] & 1) {
    s_pVoice->SetCallPoiResult(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (s_pVoice->GetPoiCount() < 0 || s_pVoice->GetPoiCount() > CVoiceData::MAX_POI) std::abort();
    CPoiRecord p;
    for (int i = 0; i < s_pVoice->GetPoiCount(); ++i) {
      s_pVoice->GetPoi(&p, i);
      if (p.GetAddressLength() > CPoiRecord::MAX_TEXT) std::abort();
      if (p.GetLongitude() > CPoiRecord::MAX_COORD || p.GetLatitude() > CPoiRecord::MAX_COORD) std::abort();
    }
  } else {
    int offset = 0;
    const int n = static_cast<int>(bytes.size());
    CPoiRecord p;
    while (offset < n) {
      int used = p.Parse(bytes.data() + offset, n - offset);
      if (used == 0) break;
      if (used < CPoiRecord::HEAD_SIZE || used > CPoiRecord::HEAD_SIZE + 999) std::abort();
      if (p.GetAddressLength() > CPoiRecord::MAX_TEXT) std::abort();
      if (p.GetLongitude() > CPoiRecord::MAX_COORD) std::abort();
      offset += used;
    }
  }
  return 0;
}
