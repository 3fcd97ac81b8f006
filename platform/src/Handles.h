// The layer's handle table. An area derives its objects from KernelObject, registers them with
// AddHandle and finds them again with LookupAs<T>. The table holds one reference per open handle;
// an object dies when its last handle is closed and no call in flight still uses it.
#pragma once

#include <memory>

#include "platform/types.h"

namespace platform::detail {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called by CloseHandle before the table drops its reference (e.g. to wake blocked callers);
  // `last`: no call in flight holds the object, which ends right after.
  virtual void OnClose(bool /*last*/) {}
};

HANDLE AddHandle(std::shared_ptr<KernelObject> obj);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
bool RemoveHandle(HANDLE h);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

}  // namespace platform::detail
