// A device-wide count of changes to each file's bytes, so that a reader may keep bytes it read
// (CFile's read-ahead) and still see every write made since, through any handle of any process.
//
// The counters are a page in the runtime folder mapped by every process of the device, one per
// hash of a file's identity (collisions only cost a needless re-read). Whoever changes a file's
// bytes through the layer (a write, a truncation, a copy over it) bumps its counter after the
// change; a reader loads the counter before it reads and trusts what it read while the counter
// still holds that value. Lock-free; a counter's address stays valid for the process's life.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>

namespace platform::detail {

using ChangeCounter = std::atomic<uint64_t>;

// The counter of the file a stat or an open descriptor describes; null only for a descriptor
// that cannot be examined.
ChangeCounter* ChangeCounterOf(const struct stat& st);
ChangeCounter* ChangeCounterOf(int fd);
// The counter of the file a file handle has open; null for any other handle.
ChangeCounter* ChangeCounterOfHandle(void* hFile);

// Moves on whenever the layer makes, removes or moves a file or folder of the device.
ChangeCounter* NamesCounter();

inline void NoteChanged(ChangeCounter* c) {
  if (c) c->fetch_add(1, std::memory_order_release);
}

}  // namespace platform::detail
