// The terminal's prompts, chimes and key clicks: numbered WAV files in "\ResidentFlash\Velkaris\sound".
#pragma once

// Plays sound `nSoundId` ("call_<n>.wav"): flags 0 returns when it has ended, 1 at once. A
// province's region code (11000 ... 50000) plays the sound that speaks its name; the key click
// (55) never waits. A missing file stops whatever plays and plays nothing. Any thread; no state.
void PlaySoundFile(int nSoundId, int nFlags);
