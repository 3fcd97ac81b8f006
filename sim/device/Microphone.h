// The default device's microphone: what the driver says to the voice search, as a WAV file of
// the device's audio format (8 kHz, mono, 16-bit PCM).
#pragma once

#include <string>

namespace velk::sim {

// Korean speech asking for 서울역, spoken by espeak-ng's Korean voice and made 8 kHz mono 16-bit
// by sox, in a scratch folder `workDir`; without those tools, a 3-second tone that rises and
// falls. *how names which it is ("espeak-ng" or "tone").
std::string MicrophoneWav(const std::string& workDir, std::string* how);

}  // namespace velk::sim
