#include "PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "FileChanges.h"
#include "FilesCommon.h"
#include "Utf.h"
#include "platform/device.h"
#include "platform/types.h"

namespace platform::detail {

// Upper case as the device compares names: ASCII, Latin-1, Greek, Cyrillic and full-width Latin.
// Hangul has no case. Every pair keeps its UTF-8 length, which the lookup relies on.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

namespace {

std::u16string Folded(const std::u16string& s) {
  std::u16string f(s);
  for (char16_t& c : f) c = FoldCase(c);
  return f;
}

bool ValidNameChar(char16_t c) {
  if (c < 0x20) return false;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*':
      return false;
    default:
      return true;
  }
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Splits into components with "." and ".." resolved; false with the last error set.
bool Normalize(const char16_t* p, size_t n, std::vector<std::u16string>& comps) {
  if (n == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  size_t i = 0;
  while (i < n) {
    while (i < n && IsSep(p[i])) ++i;
    size_t start = i;
    while (i < n && !IsSep(p[i])) {
      if (!ValidNameChar(p[i])) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
      ++i;
    }
    size_t len = i - start;
    if (len == 0 || (len == 1 && p[start] == u'.')) continue;
    if (len == 2 && p[start] == u'.' && p[start + 1] == u'.') {
      if (comps.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);  // would leave the device
        return false;
      }
      comps.pop_back();
      continue;
    }
    comps.emplace_back(p + start, len);
  }
  return true;
}

using Stamp = FolderChange::Stamp;

Stamp StampOf(const struct stat& st) {
  Stamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.ctimeSec = st.st_ctim.tv_sec;
  s.ctimeNsec = st.st_ctim.tv_nsec;
  s.size = st.st_size;
  s.links = st.st_nlink;
  return s;
}

struct FolderKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderKey& o) const { return dev == o.dev && ino == o.ino; }
};

struct FolderKeyHash {
  size_t operator()(const FolderKey& k) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.ino) * 1000003u ^ static_cast<uint64_t>(k.dev));
  }
};

FolderKey KeyOf(const Stamp& s) { return FolderKey{s.dev, s.ino}; }

struct timespec CoarseNow() {
  struct timespec t;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

bool Before(int64_t sec, long nsec, const struct timespec& t) {
  return sec < t.tv_sec || (sec == t.tv_sec && nsec < t.tv_nsec);
}

// A folder's stamp, read between two samples of the coarse clock, and whether it is settled: no
// later change can carry the same change time. Coarse time stamps (one clock tick) repeat within a
// tick, so a change time older than the tick is settled; a fine-grained one (later than the coarse
// clock, as kernels give once the time was read) moves with every change.
bool ReadStamp(int fd, Stamp* s, bool* settled, struct timespec* tick) {
  struct timespec before = CoarseNow();
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  struct timespec after = CoarseNow();
  *s = StampOf(st);
  *settled = Before(s->ctimeSec, s->ctimeNsec, before) ||
             (after.tv_sec < s->ctimeSec || (after.tv_sec == s->ctimeSec && after.tv_nsec < s->ctimeNsec));
  if (tick) *tick = after;
  return true;
}

// A folder's names as the layer last knew them.
struct Folder {
  Stamp stamp;
  bool settled = false;   // see ReadStamp
  bool twins = false;     // a folded name has more than one spelling on disk
  struct timespec readAt = {0, 0};  // coarse time of the last full read
  int64_t readCostNs = 0;           // what that read took
  // folded name -> its spelling on disk; of several spellings the first by byte order, every time
  std::unordered_map<std::string, std::string> names;
  uint64_t used = 0;
};

// Small folders are read again on any doubt. A large one, when its stamp is not settled, at most
// once per clock tick and at most once per 32 times what its last read took, so a layer
// filling it quickly does not read it for every name, not even once the folder takes longer than
// a tick to read (each of its own changes leaves a stamp of the current tick, so every name
// would then find the tick gone); a name that another process adds within the tick of such a
// stamp shows once that time has passed.
constexpr size_t kAlwaysReadBelow = 512;
constexpr int64_t kReadCostsTrusted = 32;
constexpr size_t kNameLimit = 1 << 18;
constexpr size_t kFolderLimit = 4096;

// A folder kept open, found by its path below the root as spelt on disk. It stands for that path
// while the folder it lies in is unchanged since the stamp read, settled, before it was opened
// (and that one in turn up to the root): moving a folder away, or putting a link in its place,
// changes the folder that held it, and a settled stamp is never taken again by a later change.
struct OpenFolder {
  std::shared_ptr<const Fd> fd;
  std::shared_ptr<const OpenFolder> up;  // null: it lies in the root
  Stamp upStamp;
};

constexpr size_t kOpenFolderLimit = 64;  // descriptors kept

struct Cache {
  std::mutex mu;
  std::unordered_map<FolderKey, Folder, FolderKeyHash> folders;
  size_t names = 0;
  uint64_t clock = 0;
  std::shared_ptr<Fd> root;  // the device root, opened once
  std::shared_ptr<Fd> openRoot;  // the root that `open` lies below
  std::unordered_map<std::string, std::shared_ptr<const OpenFolder>> open;

  void Erase(const FolderKey& k) {
    auto it = folders.find(k);
    if (it == folders.end()) return;
    names -= it->second.names.size();
    folders.erase(it);
  }
  void Put(Folder f) {
    FolderKey k = KeyOf(f.stamp);
    Erase(k);
    if (folders.size() >= kFolderLimit || names + f.names.size() > kNameLimit) {
      // The least recently used half goes.
      std::vector<uint64_t> uses;
      for (const auto& e : folders) uses.push_back(e.second.used);
      std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
      uint64_t cut = uses.empty() ? 0 : uses[uses.size() / 2];
      for (auto it = folders.begin(); it != folders.end();) {
        if (it->second.used <= cut) {
          names -= it->second.names.size();
          it = folders.erase(it);
        } else {
          ++it;
        }
      }
    }
    f.used = ++clock;
    names += f.names.size();
    folders.emplace(k, std::move(f));
  }
};

Cache& TheCache() {
  // Leaked: static destructors of the program still open files.
  static Cache* c = [] {
    auto* made = new Cache;
    OnDeviceReset([made] {
      std::shared_ptr<Fd> old;
      std::lock_guard<std::mutex> l(made->mu);
      made->folders.clear();
      made->names = 0;
      made->open.clear();
      made->openRoot.reset();
      old = std::move(made->root);
    });
    return made;
  }();
  return *c;
}

// The device root, opened once. `stale` is one that a lookup found removed (a test making a
// fresh root): it is opened again.
std::shared_ptr<Fd> RootFd(const std::shared_ptr<Fd>& stale = nullptr) {
  Cache& c = TheCache();
  std::shared_ptr<Fd> held;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    held = c.root;
  }
  if (held && held != stale) return held;
  const std::string& path = DeviceRoot();
  auto fd = std::make_shared<Fd>(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!*fd) return nullptr;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.root == held) c.root = fd;
  return c.root;
}

void AddName(Folder& f, const std::string& onDisk) {
  std::string key;
  if (!FoldHostName(onDisk.data(), onDisk.size(), &key)) return;
  auto it = f.names.find(key);
  if (it == f.names.end()) {
    f.names.emplace(std::move(key), onDisk);
  } else if (it->second != onDisk) {
    f.twins = true;
    if (onDisk < it->second) it->second = onDisk;
  }
}

std::atomic<unsigned long long> g_folderReads{0};
std::atomic<int> g_folderReadDelayMs{0};

int64_t SteadyNs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t NsBetween(const struct timespec& a, const struct timespec& b) {
  return (static_cast<int64_t>(b.tv_sec) - a.tv_sec) * 1000000000 + (b.tv_nsec - a.tv_nsec);
}

bool ReadFolder(int dirFd, Folder* f) {
  g_folderReads.fetch_add(1, std::memory_order_relaxed);
  const int64_t start = SteadyNs();
  Fd own(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));  // an offset of its own
  if (!own || !ReadStamp(own.get(), &f->stamp, &f->settled, &f->readAt)) return false;
  DIR* d = ::fdopendir(own.get());
  if (!d) return false;
  own.release();  // closedir closes it
  while (struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    AddName(*f, e->d_name);
  }
  ::closedir(d);
  if (int ms = g_folderReadDelayMs.load(std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  f->readCostNs = SteadyNs() - start;
  return true;
}

enum class Found { kYes, kNo, kError };

// Finds the entry of the folder whose name is `exact`, or else equals it case-insensitively
// (`folded`). Does not follow a link: *st describes the entry itself. errno is set on kError.
// With `expectMissing` the kept names answer first, which spares the host a lookup of a name that
// is not there.
Found FindEntry(int dirFd, const std::string& exact, const std::string& folded, std::string* name,
                struct stat* st, Stamp* stamp, bool expectMissing) {
  if (!expectMissing) {
    if (::fstatat(dirFd, exact.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      *name = exact;
      return Found::kYes;
    }
    if (errno != ENOENT) return Found::kError;
  }
  Stamp now;
  bool settled = false;
  if (!ReadStamp(dirFd, &now, &settled, nullptr)) return Found::kError;
  *stamp = now;
  if (now.links == 0) {
    errno = ENOENT;  // the folder itself was removed meanwhile
    return Found::kError;
  }
  Cache& c = TheCache();
  std::string cand;
  bool known = false;  // the cache answers for the folder as it is now
  {
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.folders.find(KeyOf(now));
    if (it != c.folders.end() && it->second.stamp == now) {
      Folder& f = it->second;
      f.used = ++c.clock;
      auto n = f.names.find(folded);
      if (n != f.names.end()) {
        cand = n->second;
      } else {
        const struct timespec tick = CoarseNow();
        const int64_t since = NsBetween(f.readAt, tick);
        known = f.settled || (f.names.size() >= kAlwaysReadBelow &&
                              (since == 0 || (since > 0 && since < kReadCostsTrusted * f.readCostNs)));
      }
    }
  }
  if (!cand.empty()) {
    if (::fstatat(dirFd, cand.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      *name = std::move(cand);
      return Found::kYes;
    }
    if (errno != ENOENT) return Found::kError;
  } else if (known) {
    return Found::kNo;
  } else if (expectMissing) {
    if (::fstatat(dirFd, exact.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      *name = exact;
      return Found::kYes;
    }
    if (errno != ENOENT) return Found::kError;
  }
  Folder f;
  if (!ReadFolder(dirFd, &f)) return Found::kError;
  auto n = f.names.find(folded);
  cand = n == f.names.end() ? std::string() : n->second;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    c.Put(std::move(f));
  }
  if (cand.empty()) return Found::kNo;
  if (::fstatat(dirFd, cand.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
    *name = std::move(cand);
    return Found::kYes;
  }
  return errno == ENOENT ? Found::kNo : Found::kError;
}

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

BOOL FailWith(int err, DWORD missing) {
  SetLastError(Win32FromErrno(err, missing));
  return FALSE;
}

bool Holds(const Fd& root, const OpenFolder& f) {
  for (const OpenFolder* p = &f; p; p = p->up.get()) {
    struct stat st;
    if (::fstat(p->up ? p->up->fd->get() : root.get(), &st) != 0 || !(StampOf(st) == p->upStamp)) return false;
  }
  return true;
}

// The folder at `rel` (folders spelt as on disk, '/' between them), kept open when its stamps
// allow; null with errno set when a name on the way is not a folder of that spelling, or a link.
std::shared_ptr<const OpenFolder> OpenFolderAt(const std::shared_ptr<Fd>& root, const std::string& rel) {
  Cache& c = TheCache();
  std::shared_ptr<const OpenFolder> kept;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.openRoot != root) {
      c.open.clear();
      c.openRoot = root;
    }
    auto it = c.open.find(rel);
    if (it != c.open.end()) kept = it->second;
  }
  if (kept && Holds(*root, *kept)) return kept;
  size_t cut = rel.rfind('/');
  std::shared_ptr<const OpenFolder> up;
  if (cut != std::string::npos) {
    up = OpenFolderAt(root, rel.substr(0, cut));
    if (!up) return nullptr;
  }
  int upFd = up ? up->fd->get() : root->get();
  Stamp stamp;
  bool settled = false;
  if (!ReadStamp(upFd, &stamp, &settled, nullptr)) return nullptr;
  const char* name = rel.c_str() + (cut == std::string::npos ? 0 : cut + 1);
  int fd = ::openat(upFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto made = std::make_shared<OpenFolder>();
  made->fd = std::make_shared<Fd>(fd);
  made->up = std::move(up);
  made->upStamp = stamp;
  std::lock_guard<std::mutex> lock(c.mu);
  if (settled && c.openRoot == root) {
    if (c.open.size() >= kOpenFolderLimit) c.open.clear();
    c.open[rel] = made;
  } else if (kept) {
    c.open.erase(rel);
  }
  return made;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

bool FoldHostName(const char* name, size_t n, std::string* out) {
  out->assign(name, n);
  auto* p = reinterpret_cast<unsigned char*>(out->data());
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i];
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') p[i] = static_cast<unsigned char>(c - 0x20);
      ++i;
      continue;
    }
    size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (len < 4) {
      uint32_t f = FoldCase(static_cast<char16_t>(cp));
      if (f != cp) {  // the same length, as FoldCase promises
        if (len == 2) {
          p[i] = static_cast<unsigned char>(0xC0 | (f >> 6));
          p[i + 1] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        } else {
          p[i] = static_cast<unsigned char>(0xE0 | (f >> 12));
          p[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
          p[i + 2] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        }
      }
    }
    i += len;
  }
  return true;
}

int OpenEntry(const MappedPath& m, int flags, mode_t mode) {
  return ::openat(m.dir.get(), m.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FolderChange::FolderChange(int dirFd, const FolderStamp& before) {
  sides_[0].fd = dirFd;
  sides_[0].before = before;
}

FolderChange::FolderChange(int dirFd, int toDirFd) {
  bool settled;
  if (dirFd >= 0 && ReadStamp(dirFd, &sides_[0].before, &settled, nullptr)) sides_[0].fd = dirFd;
  if (toDirFd >= 0 && ReadStamp(toDirFd, &sides_[1].before, &settled, nullptr) &&
      !(sides_[0].fd >= 0 && KeyOf(sides_[0].before) == KeyOf(sides_[1].before)))
    sides_[1].fd = toDirFd;
}

void FolderChange::Added(const std::string& name, bool inTo) {
  sides_[inTo && sides_[1].fd >= 0 ? 1 : 0].notes.emplace_back(true, name);
}

void FolderChange::Removed(const std::string& name, bool inTo) {
  sides_[inTo && sides_[1].fd >= 0 ? 1 : 0].notes.emplace_back(false, name);
}

FolderChange::~FolderChange() {
  int savedErrno = errno;  // callers read the errno of their change after this ends
  NoteChanged(NamesCounter());
  Cache& c = TheCache();
  for (Side& side : sides_) {
    if (side.fd < 0) continue;
    Stamp after;
    bool settled = false;
    bool ok = ReadStamp(side.fd, &after, &settled, nullptr);
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.folders.find(KeyOf(side.before));
    if (it == c.folders.end()) continue;
    Folder& f = it->second;
    FolderKey key = it->first;
    if (!ok || !(f.stamp == side.before)) {
      c.Erase(key);  // it changed behind the layer too: read it again when next asked
      continue;
    }
    bool drop = false;
    for (const auto& [added, name] : side.notes) {
      if (added) {
        size_t before = f.names.size();
        AddName(f, name);
        c.names += f.names.size() - before;
        continue;
      }
      std::string folded;
      if (!FoldHostName(name.data(), name.size(), &folded)) continue;
      auto n = f.names.find(folded);
      if (n == f.names.end() || n->second != name) continue;
      if (f.twins) {
        drop = true;  // another spelling may remain: only a read can tell
        break;
      }
      f.names.erase(n);
      --c.names;
    }
    if (drop) {
      c.Erase(key);
      continue;
    }
    f.stamp = after;
    f.settled = settled;
  }
  errno = savedErrno;
}

bool Removed(const Fd& folder) {
  struct stat st;
  return ::fstat(folder.get(), &st) == 0 && st.st_nlink == 0;
}

bool Walk(const std::shared_ptr<Fd>& root, const std::vector<std::u16string>& comps, MappedPath& out,
          bool expectMissing) {
  out = MappedPath();
  out.host = DeviceRoot();
  if (comps.empty()) {
    out.dir = FolderFd(root);
    if (::fstat(out.dir.get(), &out.st) != 0) return FailWith(errno, ERROR_PATH_NOT_FOUND);
    out.name = ".";
    out.exists = out.isDir = out.isRoot = true;
    return true;
  }
  std::vector<std::string> exact;
  exact.reserve(comps.size());
  size_t length = out.host.size();
  for (const auto& comp : comps) {
    exact.push_back(Utf16ToUtf8(comp.data(), comp.size()));
    length += exact.back().size() + 1;
  }
  out.host.reserve(length);
  out.asked = exact.back();

  // The usual case first: the folders spelt as on disk, most often kept open from an earlier
  // lookup. Any other spelling takes the walk below, folder by folder.
  size_t next = 0;
  std::shared_ptr<const Fd> dir;
  if (comps.size() > 1) {
    std::string rel = exact[0];
    for (size_t i = 1; i + 1 < exact.size(); ++i) (rel += '/') += exact[i];
    if (auto kept = OpenFolderAt(root, rel)) {
      dir = kept->fd;
      next = comps.size() - 1;
      (out.host += '/') += rel;
    } else if (errno == ELOOP) {
      return Fail(ERROR_ACCESS_DENIED);  // a link on the way
    }
  }
  if (!dir) dir = root;
  for (size_t i = next; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    std::string folded;
    if (!FoldHostName(exact[i].data(), exact[i].size(), &folded))
      folded = Utf16ToUtf8(Folded(comps[i]).data(), comps[i].size());
    std::string name;
    struct stat st;
    Stamp stamp;
    Found found = FindEntry(dir->get(), exact[i], folded, &name, &st, &stamp, last && expectMissing);
    if (found == Found::kError) return FailWith(errno, ERROR_PATH_NOT_FOUND);
    if (found == Found::kNo) {
      if (!last) return Fail(ERROR_PATH_NOT_FOUND);
      (out.host += '/') += exact[i];
      out.name = exact[i];
      out.dirStamped = stamp.links != 0;
      out.dirStamp = stamp;
      out.dir = FolderFd(std::move(dir));
      return true;
    }
    if (S_ISLNK(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    (out.host += '/') += name;
    if (last) {
      out.name = std::move(name);
      out.st = st;
      out.exists = true;
      out.isDir = S_ISDIR(st.st_mode);
      out.dir = FolderFd(std::move(dir));
      return true;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
    int sub = ::openat(dir->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return FailWith(errno, ERROR_PATH_NOT_FOUND);  // replaced meanwhile, by a link: refused
    dir = std::make_shared<Fd>(sub);
  }
  return true;
}

bool MapDevicePath(const char16_t* devicePath, MappedPath& out, bool expectMissing) {
  if (!devicePath) return Fail(ERROR_PATH_NOT_FOUND);
  size_t n = 0;
  while (devicePath[n]) ++n;
  std::vector<std::u16string> comps;
  comps.reserve(8);
  if (!Normalize(devicePath, n, comps)) return false;
  std::shared_ptr<Fd> root = RootFd();
  if (!root) return Fail(ERROR_PATH_NOT_FOUND);
  if (Walk(root, comps, out, expectMissing)) return true;
  if (!Removed(*root)) return false;
  root = RootFd(root);
  if (!root) return Fail(ERROR_PATH_NOT_FOUND);
  return Walk(root, comps, out, expectMissing);
}

bool MapDevicePath(const std::u16string& devicePath, MappedPath& out) {
  if (devicePath.find(u'\0') != std::u16string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return MapDevicePath(devicePath.c_str(), out);
}

std::u16string Cp949ToUtf16(const char* s) {
  std::u16string out;
  if (!s) return out;
  size_t n = std::strlen(s);
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) out.push_back(static_cast<char16_t>(s[i++]));
  if (i == n) return out;

  static std::mutex* mu = new std::mutex;
  static iconv_t cd = ::iconv_open("UTF-16LE", "CP949");
  std::lock_guard<std::mutex> lock(*mu);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]) < 0x80 ? s[i] : 0xFFFD);
    return out;
  }
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(s + i);
  size_t inLeft = n - i;
  std::vector<char> buf(inLeft * 2 + 4);
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
    for (char* p = buf.data(); p + 1 < o; p += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                          (static_cast<unsigned char>(p[1]) << 8)));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.push_back(0xFFFD);  // not CP949, or half a character at the end
      if (errno == EINVAL) break;
      ++in;
      --inLeft;
    }
  }
  return out;
}

}  // namespace platform::detail

namespace platform::test {

unsigned long long FolderReads() { return platform::detail::g_folderReads.load(std::memory_order_relaxed); }

void SlowFolderReads(int ms) { platform::detail::g_folderReadDelayMs.store(ms, std::memory_order_relaxed); }

}  // namespace platform::test
