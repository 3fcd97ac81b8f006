// waveIn and waveOut: the open devices of this process, their queued headers and their timing
// on the device clock. Nothing runs between calls; each call first settles what the elapsed
// device time has recorded or played. One lock guards every device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "PathMap.h"
#include "SoundWav.h"
#include "Utf.h"
#include "Wait.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/wave.h"

namespace platform::detail {
namespace {

constexpr int64_t kNsPerSec = 1000000000;

bool SupportedFormat(LPCWAVEFORMATEX f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 1 && f->nSamplesPerSec == 8000 &&
         f->wBitsPerSample == 16 && f->nBlockAlign == 2 && f->nAvgBytesPerSec == 16000;
}

// The samples of the microphone file, or none (silence) when the setting names no usable file.
std::string LoadMicrophone() {
  std::string setting = Setting("microphone");
  if (setting.empty()) return {};
  MappedPath m;
  std::string data;
  if (MapDevicePath(Utf8ToUtf16(setting), m) && m.exists && !m.isDir) {
    int fd = ::open(m.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[65536];
      for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) != 0;) {
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        data.append(buf, static_cast<size_t>(r));
      }
      ::close(fd);
    }
  }
  WavInfo info;
  if (!ParseWav(reinterpret_cast<const unsigned char*>(data.data()), data.size(), data.size(), &info) ||
      info.channels != 1 || info.samplesPerSec != 8000 || info.bitsPerSample != 16) {
    std::fprintf(stderr, "velk: the microphone file \"%s\" is not an 8 kHz mono 16-bit WAV; recording silence\n",
                 setting.c_str());
    return {};
  }
  return data.substr(static_cast<size_t>(info.dataOffset), static_cast<size_t>(info.dataBytes));
}

bool ValidHeader(LPWAVEHDR h, UINT cb) { return h && cb >= sizeof(WAVEHDR) && h->lpData; }

struct WaveIn {
  std::string mic;
  size_t micPos = 0;
  std::deque<LPWAVEHDR> queue;
  bool started = false;
  DeviceNs startedAt = 0;
  uint64_t taken = 0;  // bytes handed to buffers since the start

  // Moves what the microphone heard since the start into the queued buffers.
  void Settle(DeviceNs now) {
    if (!started) return;
    uint64_t due = static_cast<uint64_t>((now - startedAt) / (kNsPerSec / 16000)) & ~1ull;
    while (taken < due && !queue.empty()) {
      LPWAVEHDR h = queue.front();
      DWORD room = h->dwBufferLength - h->dwBytesRecorded;
      DWORD n = static_cast<DWORD>(std::min<uint64_t>(room, due - taken));
      char* dst = h->lpData + h->dwBytesRecorded;
      size_t fromMic = micPos < mic.size() ? std::min<size_t>(n, mic.size() - micPos) : 0;
      std::memcpy(dst, mic.data() + micPos, fromMic);
      std::memset(dst + fromMic, 0, n - fromMic);
      micPos += fromMic;
      h->dwBytesRecorded += n;
      taken += n;
      if (h->dwBytesRecorded == h->dwBufferLength) Done();
    }
    // With no buffer queued the device drops what it hears.
    if (queue.empty() && taken < due) {
      micPos = std::min<size_t>(mic.size(), micPos + static_cast<size_t>(due - taken));
      taken = due;
    }
  }
  void Done() {
    LPWAVEHDR h = queue.front();
    queue.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  }
};

struct WaveOut {
  std::deque<LPWAVEHDR> queue;
  std::deque<size_t> records;  // index of each queued header's record
  bool paused = false;
  DeviceNs headStart = 0;  // when the head of the queue began (or resumes) playing
  DeviceNs headPlayedNs = 0;  // of the head, before a pause

  static DeviceNs Length(LPWAVEHDR h) { return static_cast<DeviceNs>(h->dwBufferLength / 2) * (kNsPerSec / 8000); }
};

class Devices {
 public:
  static Devices& Get() {
    static Devices* d = [] {
      auto* made = new Devices;  // threads may still use a device at exit
      OnDeviceReset([made] { made->Reset(); });
      return made;
    }();
    return *d;
  }

  std::mutex mu;
  std::map<uintptr_t, std::unique_ptr<WaveIn>> ins;
  std::map<uintptr_t, std::unique_ptr<WaveOut>> outs;
  uintptr_t next = 0x4000;
  std::vector<test::PlayedWave> played;
  size_t playedTaken = 0;

  WaveIn* In(HWAVEIN h) {
    auto it = ins.find(reinterpret_cast<uintptr_t>(h));
    return it == ins.end() ? nullptr : it->second.get();
  }
  WaveOut* Out(HWAVEOUT h) {
    auto it = outs.find(reinterpret_cast<uintptr_t>(h));
    return it == outs.end() ? nullptr : it->second.get();
  }

  void SettleOut(WaveOut& o, DeviceNs now) {
    while (!o.queue.empty() && !o.paused) {
      DeviceNs end = o.headStart + WaveOut::Length(o.queue.front()) - o.headPlayedNs;
      if (now < end) break;
      Played(o, WaveOut::Length(o.queue.front()));
      FinishOut(o);
      o.headStart = end;
      o.headPlayedNs = 0;
    }
  }
  void Played(WaveOut& o, DeviceNs ns) {
    size_t i = o.records.front();
    if (i >= playedTaken) played[i - playedTaken].playedMs = static_cast<DWORD>(ns / 1000000);
  }
  void FinishOut(WaveOut& o) {
    LPWAVEHDR h = o.queue.front();
    o.queue.pop_front();
    o.records.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  }

 private:
  void Reset() {
    std::lock_guard<std::mutex> lock(mu);
    ins.clear();
    outs.clear();
    playedTaken += played.size();
    played.clear();
  }
};

MMRESULT CheckOpen(UINT device, LPCWAVEFORMATEX pwfx, DWORD fdwOpen) {
  if (device != 0 && device != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (fdwOpen != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;  // the device program polls
  if (!SupportedFormat(pwfx)) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

MMRESULT Prepare(LPWAVEHDR h, UINT cb) {
  if (!ValidHeader(h, cb)) return MMSYSERR_INVALPARAM;
  h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(LPWAVEHDR h, UINT cb) {
  if (!ValidHeader(h, cb)) return MMSYSERR_INVALPARAM;
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Queue(LPWAVEHDR h, UINT cb) {
  if (!ValidHeader(h, cb)) return MMSYSERR_INVALPARAM;
  if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (h->dwFlags & WHDR_INQUEUE) return MMSYSERR_INVALPARAM;
  h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  return MMSYSERR_NOERROR;
}

}  // namespace
}  // namespace platform::detail

using platform::detail::DeviceNow;
using platform::detail::DeviceNs;
using platform::detail::Devices;
using platform::detail::WaveIn;
using platform::detail::WaveOut;

namespace {

// Runs f(devices, device, now) under the lock on the open device h, settled up to now.
template <class F>
MMRESULT OnIn(HWAVEIN h, F f) {
  Devices& d = Devices::Get();
  std::lock_guard<std::mutex> lock(d.mu);
  WaveIn* in = d.In(h);
  if (!in) return MMSYSERR_INVALHANDLE;
  DeviceNs now = DeviceNow();
  in->Settle(now);
  return f(d, *in, now);
}

template <class F>
MMRESULT OnOut(HWAVEOUT h, F f) {
  Devices& d = Devices::Get();
  std::lock_guard<std::mutex> lock(d.mu);
  WaveOut* out = d.Out(h);
  if (!out) return MMSYSERR_INVALHANDLE;
  DeviceNs now = DeviceNow();
  d.SettleOut(*out, now);
  return f(d, *out, now);
}

}  // namespace

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR, DWORD_PTR, DWORD fdwOpen) {
  if (!phwi) return MMSYSERR_INVALPARAM;
  MMRESULT r = platform::detail::CheckOpen(uDeviceID, pwfx, fdwOpen);
  if (r != MMSYSERR_NOERROR) return r;
  std::string mic = platform::detail::LoadMicrophone();
  Devices& d = Devices::Get();
  std::lock_guard<std::mutex> lock(d.mu);
  if (!d.ins.empty()) return MMSYSERR_ALLOCATED;
  auto in = std::make_unique<WaveIn>();
  in->mic = std::move(mic);
  uintptr_t id = d.next++;
  d.ins[id] = std::move(in);
  *phwi = reinterpret_cast<HWAVEIN>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return OnIn(hwi, [&](Devices&, WaveIn&, DeviceNs) { return platform::detail::Prepare(pwh, cbwh); });
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return OnIn(hwi, [&](Devices&, WaveIn&, DeviceNs) { return platform::detail::Unprepare(pwh, cbwh); });
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return OnIn(hwi, [&](Devices&, WaveIn& in, DeviceNs) {
    MMRESULT r = platform::detail::Queue(pwh, cbwh);
    if (r != MMSYSERR_NOERROR) return r;
    pwh->dwBytesRecorded = 0;
    in.queue.push_back(pwh);
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveInStart(HWAVEIN hwi) {
  return OnIn(hwi, [&](Devices&, WaveIn& in, DeviceNs now) {
    if (!in.started) {
      in.started = true;
      in.startedAt = now;
      in.taken = 0;
    }
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveInStop(HWAVEIN hwi) {
  return OnIn(hwi, [&](Devices&, WaveIn& in, DeviceNs) {
    in.started = false;
    if (!in.queue.empty() && in.queue.front()->dwBytesRecorded > 0) in.Done();
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveInReset(HWAVEIN hwi) {
  return OnIn(hwi, [&](Devices&, WaveIn& in, DeviceNs) {
    in.started = false;
    while (!in.queue.empty()) in.Done();
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveInClose(HWAVEIN hwi) {
  return OnIn(hwi, [&](Devices& d, WaveIn& in, DeviceNs) {
    if (!in.queue.empty()) return static_cast<MMRESULT>(WAVERR_STILLPLAYING);
    d.ins.erase(reinterpret_cast<uintptr_t>(hwi));
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR, DWORD_PTR, DWORD fdwOpen) {
  if (!phwo) return MMSYSERR_INVALPARAM;
  MMRESULT r = platform::detail::CheckOpen(uDeviceID, pwfx, fdwOpen);
  if (r != MMSYSERR_NOERROR) return r;
  Devices& d = Devices::Get();
  std::lock_guard<std::mutex> lock(d.mu);
  uintptr_t id = d.next++;
  d.outs[id] = std::make_unique<WaveOut>();
  *phwo = reinterpret_cast<HWAVEOUT>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return OnOut(hwo, [&](Devices&, WaveOut&, DeviceNs) { return platform::detail::Prepare(pwh, cbwh); });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return OnOut(hwo, [&](Devices&, WaveOut&, DeviceNs) { return platform::detail::Unprepare(pwh, cbwh); });
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return OnOut(hwo, [&](Devices& d, WaveOut& out, DeviceNs now) {
    MMRESULT r = platform::detail::Queue(pwh, cbwh);
    if (r != MMSYSERR_NOERROR) return r;
    if (out.queue.empty()) {
      out.headStart = now;
      out.headPlayedNs = 0;
    }
    out.queue.push_back(pwh);
    out.records.push_back(d.playedTaken + d.played.size());
    d.played.push_back({std::string(pwh->lpData, pwh->dwBufferLength), GetTickCount(), 0});
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
  return OnOut(hwo, [&](Devices& d, WaveOut& out, DeviceNs now) {
    if (!out.paused && !out.queue.empty()) {
      out.headPlayedNs += now - out.headStart;
      d.Played(out, out.headPlayedNs);
    }
    out.paused = true;
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  return OnOut(hwo, [&](Devices& d, WaveOut& out, DeviceNs now) {
    if (!out.paused && !out.queue.empty()) d.Played(out, out.headPlayedNs + now - out.headStart);
    while (!out.queue.empty()) d.FinishOut(out);
    out.paused = false;
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  return OnOut(hwo, [&](Devices& d, WaveOut& out, DeviceNs) {
    if (!out.queue.empty()) return static_cast<MMRESULT>(WAVERR_STILLPLAYING);
    d.outs.erase(reinterpret_cast<uintptr_t>(hwo));
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
  });
}

namespace platform::test {

std::vector<PlayedWave> TakePlayedWaves() {
  Devices& d = Devices::Get();
  std::lock_guard<std::mutex> lock(d.mu);
  platform::detail::DeviceNs now = DeviceNow();
  for (auto& [id, out] : d.outs) {
    d.SettleOut(*out, now);
    if (!out->paused && !out->queue.empty()) d.Played(*out, out->headPlayedNs + now - out->headStart);
  }
  std::vector<PlayedWave> out;
  out.swap(d.played);
  d.playedTaken += out.size();
  return out;
}

}  // namespace platform::test
