#include "PlaySoundFile.h"

#include "platform/platform.h"

namespace {

const TCHAR kSoundFolder[] = _T("\\ResidentFlash\\Velkaris\\sound");

const int SOUND_KEY_CLICK = 55;

// Region codes of the province table and the sounds that speak the province's name.
const struct {
  int nRegionCode;
  int nSoundId;
} kProvinceSounds[] = {
    {11000, 39}, {26000, 47}, {27000, 45}, {28000, 49}, {29000, 44}, {30000, 46}, {31000, 48}, {41000, 41},
    {42000, 40}, {43000, 54}, {44000, 53}, {45000, 51}, {46000, 50}, {47000, 43}, {48000, 42}, {50000, 52},
};

}  // namespace

void PlaySoundFile(int nSoundId, int nFlags) {
  int bRegion = 0;
  for (const auto& p : kProvinceSounds) {
    if (p.nRegionCode == nSoundId) {
      nSoundId = p.nSoundId;
      bRegion = 1;
      break;
    }
  }
  if (!bRegion && nSoundId == SOUND_KEY_CLICK) nFlags = 1;

  CString strPath;
  strPath.Format(_T("%s\\call_%d.wav"), kSoundFolder, nSoundId);
  if (GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES)
    PlaySoundW(strPath, NULL, static_cast<DWORD>(nFlags));
  else
    PlaySoundW(NULL, NULL, static_cast<DWORD>(nFlags));
}
