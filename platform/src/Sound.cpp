// PlaySoundW: the process's one sound, its timing on the device clock and the record of what was
// played. The player owns the backend; every call, from any thread, goes through its lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "PathMap.h"
#include "SoundBackend.h"
#include "Utf.h"
#include "Wait.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/sound.h"

namespace platform::detail {
namespace {

using platform::test::PlayedSound;

// The fmt and data chunks lie at the start of every WAV the device plays.
constexpr size_t kHeaderBytes = 64 * 1024;

struct SoundFile {
  std::string host;
  WavInfo info;
};

bool LoadSoundFile(const std::u16string& devicePath, SoundFile* out) {
  MappedPath m;
  if (devicePath.empty() || !MapDevicePath(devicePath, m) || !m.exists || m.isDir) return false;
  int fd = ::open(m.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<unsigned char> head(size < kHeaderBytes ? static_cast<size_t>(size) : kHeaderBytes);
    size_t got = 0;
    while (got < head.size()) {
      ssize_t r = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ok = ParseWav(head.data(), got, size, &out->info);
  }
  ::close(fd);
  if (ok) out->host = m.host;
  return ok;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class Player {
 public:
  static Player& Get() {
    static Player* p = [] {
      auto* made = new Player;  // lives as long as the process: threads may still play at exit
      OnDeviceReset([made] { made->Reset(); });
      return made;
    }();
    return *p;
  }

  BOOL Play(LPCWSTR sound, DWORD flags) {
    if (flags & (SND_MEMORY | SND_LOOP)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    std::u16string path = sound ? std::u16string(sound) : std::u16string();
    SoundFile file;
    bool isDefault = false;
    bool found = false;
    if (sound) {
      found = !(flags & SND_ALIAS) && LoadSoundFile(path, &file);
      if (!found && !(flags & SND_NODEFAULT)) {
        std::string def = Setting("sound_default");
        found = isDefault = !def.empty() && LoadSoundFile(Utf8ToUtf16(def), &file);
      }
    }

    const DWORD tick = GetTickCount();
    std::unique_lock<std::mutex> lock(mu_);
    if (!sound) {
      StopLocked(tick);
      RecordLocked(PlayedSound{u"", flags, tick, 0, false, std::nullopt});
      return TRUE;
    }
    if ((flags & SND_NOSTOP) && PlayingLocked()) {
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
    StopLocked(tick);
    if (!found) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    DWORD length = file.info.LengthMs();
    current_ = true;
    end_ = DeadlineAfterMs(length);
    currentIndex_ = taken_ + records_.size();
    RecordLocked(PlayedSound{path, flags, tick, length, isDefault, std::nullopt});
    BackendLocked().Start(file.host, file.info);
    uint64_t mine = ++generation_;
    if (!(flags & SND_ASYNC)) cv_.WaitUntil(lock, end_, [&] { return generation_ != mine; });
    return TRUE;
  }

  std::vector<PlayedSound> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<PlayedSound> out;
    out.swap(records_);
    taken_ += out.size();
    return out;
  }

  bool Playing() {
    std::lock_guard<std::mutex> lock(mu_);
    return PlayingLocked();
  }

 private:
  bool PlayingLocked() const { return current_ && DeviceNow() < end_; }

  void StopLocked(DWORD tick) {
    if (PlayingLocked()) {
      if (currentIndex_ >= taken_) records_[currentIndex_ - taken_].stopTick = tick;
      BackendLocked().Stop();
    }
    current_ = false;
    ++generation_;
    cv_.NotifyAll();
  }

  void RecordLocked(PlayedSound r) {
    char head[96];
    std::snprintf(head, sizeof head, "{\"pid\":%d,\"tick\":%u,\"flags\":%u,\"lengthMs\":%u,\"default\":%s,\"path\":",
                  static_cast<int>(::getpid()), r.startTick, r.flags, r.lengthMs, r.isDefault ? "true" : "false");
    std::string line = head + JsonText(Utf16ToUtf8(r.path.data(), r.path.size())) + "}\n";
    int fd = ::open((RuntimeDir() + "/sounds.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ssize_t w = ::write(fd, line.data(), line.size());  // one write: lines of processes never interleave
      (void)w;
      ::close(fd);
    }
    records_.push_back(std::move(r));
  }

  SoundBackend& BackendLocked() {
    if (!backend_) {
      std::string audio = Setting("audio", "null");
      if (audio != "null")
        std::fprintf(stderr, "velk: audio backend \"%s\" is not available here; playing silently\n", audio.c_str());
      backend_ = MakeNullSoundBackend();
    }
    return *backend_;
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    if (backend_ && PlayingLocked()) backend_->Stop();
    backend_.reset();
    current_ = false;
    ++generation_;
    cv_.NotifyAll();
    taken_ += records_.size();
    records_.clear();
  }

  std::mutex mu_;
  WaitCondition cv_;
  std::unique_ptr<SoundBackend> backend_;
  bool current_ = false;
  DeviceNs end_ = 0;
  uint64_t generation_ = 0;  // moves at every start and stop: a waiting SND_SYNC call returns
  uint64_t taken_ = 0;       // records handed out so far
  uint64_t currentIndex_ = 0;  // of the current sound's record, counting those handed out
  std::vector<PlayedSound> records_;
};

}  // namespace
}  // namespace platform::detail

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE, DWORD fdwSound) {
  return platform::detail::Player::Get().Play(pszSound, fdwSound);
}

namespace platform::test {

std::vector<PlayedSound> TakePlayedSounds() { return detail::Player::Get().Take(); }
bool SoundPlaying() { return detail::Player::Get().Playing(); }

}  // namespace platform::test
