// Device paths to host entries, for every area that touches the device's files (files, processes).
//
// A device path is absolute ('\' or '/' separators; one without a leading separator counts from
// the root too). Each component is matched case-insensitively against the host folder, an exact
// match first; "." and ".." are resolved by the text before any lookup and may not climb above the
// root. Host names are UTF-8.
//
// Confinement: the lookup walks down from a descriptor of the device root one folder at a time
// and never follows a symbolic link, so no lookup ends outside the root whatever the root holds.
// A link met anywhere on the way, or as the entry itself, refuses the path (ERROR_ACCESS_DENIED);
// listings leave links out. Callers act on the entry through `dir` and `name` with the *at()
// calls and O_NOFOLLOW, never through `host`.
//
// The folders of paths spelt as on disk stay open between lookups; a kept folder is used only
// while every folder above it, up to the root, is unchanged since it was opened.
//
// Each folder's folded names are cached, so a name costs O(1) however large the folder. The cache
// is kept right by the layer's own changes (FolderChange) and re-read when the folder's change
// time moves, which is what covers the other processes of the device. Thread-safe.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

// A descriptor that closes with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A folder descriptor that lookups may share (the layer keeps the folders it looked up open).
class FolderFd {
 public:
  FolderFd() = default;
  explicit FolderFd(std::shared_ptr<const Fd> fd) : fd_(std::move(fd)) {}
  int get() const { return fd_ ? fd_->get() : -1; }
  explicit operator bool() const { return fd_ && *fd_; }

 private:
  std::shared_ptr<const Fd> fd_;
};

// What a folder's stat says of its entries: any change to them moves it.
struct FolderStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t ctimeSec = 0;
  long ctimeNsec = 0;
  off_t size = 0;
  nlink_t links = 0;
  bool operator==(const FolderStamp& o) const {
    return dev == o.dev && ino == o.ino && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec && size == o.size &&
           links == o.links;
  }
};

struct MappedPath {
  std::string host;     // absolute host path, for libraries that take a path; the root for "\"
  bool exists = false;  // the last component was found
  bool isDir = false;   // ... and it is a folder
  bool isRoot = false;  // the path is the device root
  FolderFd dir;         // the folder that holds the entry (the root itself for "\"), readable
  std::string name;     // the entry in `dir`: as on disk when it exists, else as given; "." for the root
  std::string asked;    // the last component as given (UTF-8)
  struct stat st = {};  // the entry itself when it exists
  bool dirStamped = false;  // a missing entry: `dir` was stamped when the lookup found it missing
  FolderStamp dirStamp;
};

// Every component but the last must exist as a folder; a missing last component keeps the case
// it was given (the name a create uses). On failure returns false and sets the last error:
// ERROR_ACCESS_DENIED (above the root, or a symbolic link on the way or at the end),
// ERROR_PATH_NOT_FOUND (a folder on the way is missing, or an empty path), ERROR_INVALID_NAME
// (a character no device name may hold, wildcards included).
// `expectMissing`: the caller means to make the entry (a create that fails on an existing one), so
// the folder's kept names are asked first, before the host.
bool MapDevicePath(const char16_t* devicePath, MappedPath& out, bool expectMissing = false);
bool MapDevicePath(const std::u16string& devicePath, MappedPath& out);

// Opens an entry of a folder found by MapDevicePath without following a link (O_NOFOLLOW added).
int OpenEntry(const MappedPath& m, int flags, mode_t mode = 0);

// The layer's own changes to one folder, or two for a move: made before the change, told each
// name added or removed, it hands them to the lookup cache when it ends. The folder's change time
// is read before and after, so a change of another process in between still makes the folder be
// read again. The names are host names as on disk.
class FolderChange {
 public:
  explicit FolderChange(int dirFd, int toDirFd = -1);
  // `before`: the folder's stamp, read under the share lock that is held until the change ends.
  FolderChange(int dirFd, const FolderStamp& before);
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  void Added(const std::string& name, bool inTo = false);
  void Removed(const std::string& name, bool inTo = false);

  using Stamp = FolderStamp;

 private:
  struct Side {
    int fd = -1;
    Stamp before;
    std::vector<std::pair<bool, std::string>> notes;  // (added, name)
  };
  Side sides_[2];
};

// A name character as the device compares names (upper case for ASCII, Latin-1, Greek,
// Cyrillic and full-width Latin; Hangul has no case). Keeps the UTF-8 length of the character.
char16_t FoldCase(char16_t c);

// The folded form of a host name (UTF-8 in, UTF-8 out, same length); false for a name that is
// not valid UTF-8, which no device name can match.
bool FoldHostName(const char* name, size_t n, std::string* out);

// CP949 text (a narrow device path, as the device's run time takes it) to UTF-16; bytes that are
// not CP949 become U+FFFD.
std::u16string Cp949ToUtf16(const char* s);

}  // namespace platform::detail
