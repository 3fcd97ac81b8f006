#include "VoicePlaceSource.h"

namespace {
CVoicePlaceSource* s_pSource = nullptr;
}  // namespace

void SetVoicePlaceSource(CVoicePlaceSource* pSource) { s_pSource = pSource; }

CVoicePlaceSource* GetVoicePlaceSource() { return s_pSource; }
