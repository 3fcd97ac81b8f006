// Waveform audio: waveIn and waveOut at the device's one format, 8,000 Hz, mono, 16-bit PCM,
// without callbacks (CALLBACK_NULL: the caller looks at the headers' flags).
//
// Time is the device clock: a started waveIn takes nAvgBytesPerSec bytes a second into its
// queued buffers, a waveOut header plays for its length. Both are settled lazily, at each call.
// The microphone is a WAV file named by the setting "microphone" (a device path) in the same
// format; every waveInOpen hears it from its start, and silence after its end or without one.
// waveOut plays on the null backend: nothing is heard, the timing is kept and every header
// written is recorded (platform::test::TakePlayedWaves).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

typedef UINT MMRESULT;
typedef struct HWAVEIN__* HWAVEIN;
typedef struct HWAVEOUT__* HWAVEOUT;
typedef HWAVEIN* LPHWAVEIN;
typedef HWAVEOUT* LPHWAVEOUT;

typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

typedef struct wavehdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *PWAVEHDR, *LPWAVEHDR;

#define WAVE_MAPPER (static_cast<UINT>(-1))
#define WAVE_FORMAT_PCM 1
#define CALLBACK_NULL 0x00000000u

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

// Device 0 (or WAVE_MAPPER) is the only one; one waveIn may be open at a time, as one
// microphone allows; waveOut handles may be many.
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
// Ends recording; the buffer being filled is marked done with what it holds, empty ones stay.
MMRESULT waveInStop(HWAVEIN hwi);
// Ends recording and marks every queued buffer done.
MMRESULT waveInReset(HWAVEIN hwi);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN hwi);

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutPause(HWAVEOUT hwo);
// Stops playback and marks every queued header done.
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutClose(HWAVEOUT hwo);

namespace platform::test {

struct PlayedWave {
  std::string bytes;   // the header's samples as written
  DWORD writeTick = 0;  // GetTickCount at waveOutWrite
  DWORD playedMs = 0;   // how long it played before it ended, was paused or reset
};
// Headers written to waveOut by this process since the last call, oldest first; one still
// playing reports what it has played so far.
std::vector<PlayedWave> TakePlayedWaves();

}  // namespace platform::test
