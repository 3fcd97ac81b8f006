// Where the voice search screen reads the places of the last search: the search itself lives
// below the screens' reach, so the program installs a source over it at start. Without a source
// the screen shows no places.
//
// UI thread only; the source is not owned.
#pragma once

enum { VOICE_PLACE_ADDRESS_BYTES = 1000 };

// One place as the screen needs it.
struct VOICE_PLACE {
  char szAddress[VOICE_PLACE_ADDRESS_BYTES];  // CP949, NUL-terminated
  int nLongitude;                             // 1/36000 degree, as the navigation takes it
  int nLatitude;
};

class CVoicePlaceSource {
 public:
  virtual ~CVoicePlaceSource() {}
  virtual int GetPoiCount() = 0;
  // Place nIndex (0 .. count - 1) into *pOut.
  virtual void GetPoi(VOICE_PLACE* pOut, int nIndex) = 0;
};

// NULL removes the source.
void SetVoicePlaceSource(CVoicePlaceSource* pSource);
CVoicePlaceSource* GetVoicePlaceSource();
