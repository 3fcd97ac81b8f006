// FindFirstFileW / FindNextFileW / FindClose with the device's wildcard rules.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "FilesCommon.h"
#include "Handles.h"
#include "PathMap.h"
#include "Utf.h"

namespace platform::detail {
namespace {

// Pattern tokens: characters (upper-cased) or one of the wildcards below, as Windows rewrites a
// search pattern: '?' matches one character, or nothing before a dot or at the end; '*' before a
// dot stops at the name's last dot; a dot before '*', '?' or the end also matches the end of a
// name without one. So "*.*" matches every name and "*." only names without a dot.
enum : int { kStar = -1, kDosStar = -2, kDosQm = -3, kDosDot = -4 };

std::vector<int> Compile(const std::u16string& p) {
  std::vector<int> t;
  for (size_t i = 0; i < p.size(); ++i) {
    char16_t c = p[i];
    char16_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == u'*')
      t.push_back(next == u'.' ? kDosStar : kStar);
    else if (c == u'?')
      t.push_back(kDosQm);
    else if (c == u'.' && (next == u'*' || next == u'?' || next == 0))
      t.push_back(kDosDot);
    else
      t.push_back(FoldCase(c));
  }
  return t;
}

bool HasWildcard(const std::u16string& s) { return s.find_first_of(u"*?") != std::u16string::npos; }

// Dynamic programming over (pattern position, name position): no exponential backtracking.
bool Matches(const std::vector<int>& pat, const std::u16string& name) {
  const size_t np = pat.size(), nn = name.size();
  size_t lastDot = name.rfind(u'.');
  std::vector<char> cur(nn + 1, 0), next(nn + 1, 0);
  cur[0] = 1;
  for (size_t i = 0; i < np; ++i) {
    std::fill(next.begin(), next.end(), 0);
    int t = pat[i];
    for (size_t j = 0; j <= nn; ++j) {
      if (!cur[j]) continue;
      switch (t) {
        case kStar:
          for (size_t k = j; k <= nn; ++k) next[k] = 1;
          break;
        case kDosStar: {
          size_t limit = (lastDot != std::u16string::npos && j <= lastDot) ? lastDot : nn;
          for (size_t k = j; k <= limit; ++k) next[k] = 1;
          break;
        }
        case kDosQm:
          if (j < nn && name[j] != u'.')
            next[j + 1] = 1;
          else
            next[j] = 1;
          break;
        case kDosDot:
          if (j < nn && name[j] == u'.') next[j + 1] = 1;
          if (j == nn) next[j] = 1;
          break;
        default:
          if (j < nn && FoldCase(name[j]) == t) next[j + 1] = 1;
          break;
      }
    }
    cur.swap(next);
  }
  return cur[nn] != 0;
}

struct Entry {
  std::u16string name;
  std::u16string key;  // upper case, for the order
  DWORD attributes;
  uint64_t size;
  FILETIME created, accessed, written;
};

class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  bool Next(WIN32_FIND_DATAW* out) {
    std::lock_guard<std::mutex> lock(mu_);
    if (next_ >= entries_.size()) return false;
    const Entry& e = entries_[next_++];
    std::memset(out, 0, sizeof *out);
    out->dwFileAttributes = e.attributes;
    out->ftCreationTime = e.created;
    out->ftLastAccessTime = e.accessed;
    out->ftLastWriteTime = e.written;
    out->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(e.size);
    std::copy(e.name.begin(), e.name.end(), out->cFileName);
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

FILETIME Ft(const struct statx_timestamp& t) {
  struct timespec s;
  s.tv_sec = static_cast<time_t>(t.tv_sec);
  s.tv_nsec = static_cast<long>(t.tv_nsec);
  return FileTimeFromTimespec(s);
}

bool Describe(int dirFd, const char* hostName, Entry* e) {
  struct statx sx;
  if (::statx(dirFd, hostName, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  if (S_ISLNK(sx.stx_mode)) return false;  // the layer follows no link, so it lists none
  e->name = Utf8ToUtf16(hostName, std::strlen(hostName));
  if (e->name.size() >= MAX_PATH) return false;  // cannot be handed out in cFileName
  e->key = e->name;
  for (char16_t& c : e->key) c = FoldCase(c);
  e->attributes = AttributesFromMode(sx.stx_mode);
  e->size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  e->created = Ft((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  e->accessed = Ft(sx.stx_atime);
  e->written = Ft(sx.stx_mtime);
  return true;
}

}  // namespace
}  // namespace platform::detail

using namespace platform::detail;

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string path(lpFileName);
  size_t cut = path.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? std::u16string(u"\\") : path.substr(0, cut + 1);
  std::u16string pattern = cut == std::u16string::npos ? path : path.substr(cut + 1);
  if (HasWildcard(folder)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern.empty() || pattern == u"." || pattern == u"..") {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!HasWildcard(pattern)) {
    // A plain name finds that entry itself, spelt as on disk, in the folder its own lookup opened.
    MappedPath m;
    Entry e;
    if (MapDevicePath(path, m)) {
      if (m.exists && !m.isRoot && Describe(m.dir.get(), m.name.c_str(), &e)) {
        auto find = std::make_shared<FindObject>(std::vector<Entry>{std::move(e)});
        find->Next(lpFindFileData);
        return AddHandle(std::move(find));
      }
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // The folder's own lookup tells why.
  }
  MappedPath dir;
  if (!MapDevicePath(folder, dir)) return INVALID_HANDLE_VALUE;
  if (!dir.exists || !dir.isDir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<Entry> entries;
  int dirFd = OpenEntry(dir, O_RDONLY | O_DIRECTORY);
  if (dirFd < 0) {
    FailErrno(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!HasWildcard(pattern)) {
    // A plain name finds that entry itself, spelt as on disk.
    MappedPath m;
    Entry e;
    if (MapDevicePath(folder + pattern, m) && m.exists && !m.isRoot && Describe(m.dir.get(), m.name.c_str(), &e))
      entries.push_back(std::move(e));
  } else {
    std::vector<int> pat = Compile(pattern);
    if (DIR* d = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
      while (struct dirent* de = ::readdir(d)) {
        if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, "..")) continue;
        std::u16string name = Utf8ToUtf16(de->d_name, std::strlen(de->d_name));
        if (!Matches(pat, name)) continue;
        Entry e;
        if (Describe(dirFd, de->d_name, &e)) entries.push_back(std::move(e));
      }
      ::closedir(d);
    }
  }
  ::close(dirFd);
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  });
  auto find = std::make_shared<FindObject>(std::move(entries));
  find->Next(lpFindFileData);
  return AddHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = LookupAs<FindObject>(hFindFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->Next(lpFindFileData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  if (!LookupAs<FindObject>(hFindFile) || !RemoveHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
