#include "Handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/handles.h"

namespace platform::detail {
namespace {

struct Table {
  std::mutex mu;
  uintptr_t next = 0x40;  // never NULL, never INVALID_HANDLE_VALUE, multiples of 4 as on Windows
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

// Leaked on purpose: handles are closed by static destructors of the program too.
Table& TheTable() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> obj) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mu);
  uintptr_t v = t.next;
  t.next += 4;
  t.objects.emplace(v, std::move(obj));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h) {
  std::shared_ptr<KernelObject> obj;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return false;
    obj = std::move(it->second);
    t.objects.erase(it);
  }
  obj->OnClose(obj.use_count() == 1);
  return true;  // obj's last reference may go here, outside the table's lock
}

}  // namespace platform::detail

BOOL CloseHandle(HANDLE hObject) {
  if (!platform::detail::RemoveHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
