// Share modes across every open of the device, in this process and in the others, whatever opened
// the file (CreateFileW, the C run-time functions, CopyFileW, the safe writer).
//
// An open's claim lives on the host file itself, as open-file-description locks on bytes far past
// any content: a shared lock per access it holds (read, write, delete) and one per access it
// refuses to share. Locks are per description and conflict within a process too, so one
// mechanism serves threads and processes alike, and the host drops them when a process dies:
// a crashed holder never keeps a file shut.
//
// Usage: take Lock() around "check, open, register" so that no other open of the device slips in
// between; Conflicts() once the file is open (before truncating it), Register() after.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/files.h"

namespace platform::detail {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// One registered open; its description carries the locks, so closing it ends the claim. A hold
// on a descriptor it does not own (RegisterOwn) unlocks instead, and must be released before
// that descriptor closes. Movable, not copyable.
class ShareHold {
 public:
  ShareHold() = default;
  explicit ShareHold(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ShareHold(ShareHold&& o) noexcept : fd_(o.fd_), owned_(o.owned_) { o.fd_ = -1; }
  ShareHold& operator=(ShareHold&& o) noexcept;
  ShareHold(const ShareHold&) = delete;
  ShareHold& operator=(const ShareHold&) = delete;
  ~ShareHold() { Release(); }
  void Release();
  // The descriptor is about to close: a claim locked on it ends with it, any other is released.
  void Closing(int fd);

 private:
  int fd_ = -1;
  bool owned_ = true;
};

// The device-wide lock under which opens are checked and registered: recursive within the
// process, exclusive between processes. Between processes it is a robust mutex in a page of the
// runtime folder that every process of the device maps: taken and given back without a system
// call while no one else wants it, and handed on by the host when its holder dies.
class ShareMutex {
 public:
  void lock();
  void unlock();
  // Unmaps the page, for a device reset (not while this thread holds the lock).
  void Reset();
  // In a child just forked: a hold of the parent's is not the child's to give back.
  void Forked();

 private:
  std::recursive_mutex mu_;
  int depth_ = 0;
  pthread_mutex_t* gate_ = nullptr;
  bool locked_ = false;
};

using ShareLock = std::unique_lock<ShareMutex>;

// Access bits are GENERIC_READ, GENERIC_WRITE, GENERIC_ALL and DELETE; share bits FILE_SHARE_*.
// An open with no read, write or delete access never conflicts (as attribute-only opens).
class ShareRegistry {
 public:
  static ShareLock Lock();
  // fd: any descriptor of the file, not one that registered itself.
  static bool Conflicts(int fd, DWORD access, DWORD share);
  static ShareHold Register(int fd, DWORD access, DWORD share);
  // The claim on the open's own descriptor, which must be readable and stay open until the hold
  // is released: for a file this open just made, saving a description of its own.
  static ShareHold RegisterOwn(int fd, DWORD access, DWORD share);
  // The same for a file the caller has not opened, by its host path.
  static bool ConflictsAt(const std::string& host, DWORD access, DWORD share);
  static ShareHold RegisterAt(const std::string& host, DWORD access, DWORD share);
};

}  // namespace platform::detail
