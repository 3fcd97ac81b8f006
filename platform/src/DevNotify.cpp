// Device notifications of this process: the requests that feed message queues, and the road of a
// notification from whoever sends it to the queues and windows of the whole device.
//
// A request remembers the sequence number of the snapshot it started from; a notice reaches it
// only when it is later than that, so the arrivals of the snapshot (fAll) and the notices that
// follow never overlap. Requests are kept by the hub under its mutex; lock order: channel, hub,
// queue, kernel lock. WM_DEVICECHANGE goes out after every lock is released (a window procedure
// of this thread runs inside the broadcast).
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "DevNotifyBroadcast.h"
#include "DevNotifyChannel.h"
#include "DevNotifyQueue.h"
#include "Handles.h"
#include "platform/devnotify.h"
#include "platform/handles.h"

namespace platform::detail {
namespace {

constexpr size_t kDetailHead = 28;  // DEVDETAIL up to szName

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutName(std::vector<uint8_t>& b, const std::u16string& name) {
  for (char16_t c : name) {
    b.push_back(static_cast<uint8_t>(c & 0xff));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
}

bool AllDevices(const GUID& g) {
  static const GUID zero{};
  return std::memcmp(&g, &zero, sizeof g) == 0;
}

std::vector<uint8_t> DeviceDetail(const GUID& cls, const std::u16string& name, bool attached) {
  std::vector<uint8_t> b;
  b.reserve(kDetailHead + 2 * (name.size() + 1));
  Put32(b, cls.Data1);
  b.push_back(static_cast<uint8_t>(cls.Data2));
  b.push_back(static_cast<uint8_t>(cls.Data2 >> 8));
  b.push_back(static_cast<uint8_t>(cls.Data3));
  b.push_back(static_cast<uint8_t>(cls.Data3 >> 8));
  b.insert(b.end(), cls.Data4, cls.Data4 + 8);
  Put32(b, 0);                                                  // dwReserved
  Put32(b, attached ? 1 : 0);                                   // fAttached
  Put32(b, static_cast<uint32_t>(2 * (name.size() + 1)));       // cbName, terminator included
  PutName(b, name);
  return b;
}

class NotificationRequest : public KernelObject {
 public:
  NotificationRequest(std::shared_ptr<MsgQueue> queue, const GUID& cls, uint64_t baseline)
      : queue(std::move(queue)), cls(cls), baseline(baseline) {}
  void OnClose(bool last) override;

  const std::shared_ptr<MsgQueue> queue;
  const GUID cls;
  const uint64_t baseline;
};

class Hub {
 public:
  static Hub& Get() {
    static Hub* h = [] {
      auto* made = new Hub;  // the channel's listener may call it until the process ends
      DevNotifyChannel::Get().SetReceiver([made](const DeviceNotice& n) { made->Deliver(n); });
      return made;
    }();
    return *h;
  }

  void Add(NotificationRequest* r) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(r);
  }
  void Remove(NotificationRequest* r) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.erase(std::remove(requests_.begin(), requests_.end(), r), requests_.end());
  }
  void Deliver(const DeviceNotice& n) {
    std::lock_guard<std::mutex> lock(mu_);
    for (NotificationRequest* r : requests_) {
      if (n.seq > r->baseline && AllDevices(r->cls)) r->queue->Write(DeviceDetail(r->cls, n.name, n.attached), 0);
    }
  }

 private:
  std::mutex mu_;
  std::vector<NotificationRequest*> requests_;
};

void NotificationRequest::OnClose(bool) {
  Hub::Get().Remove(this);
  queue->RemoveWriter();
}

}  // namespace
}  // namespace platform::detail

HANDLE RequestDeviceNotifications(LPCGUID devclass, HANDLE hMsgQ, BOOL fAll) {
  using namespace platform::detail;
  auto queue = LookupAs<MsgQueue>(hMsgQ);
  if (!queue) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  GUID cls = devclass ? *devclass : GUID{};
  Hub& hub = Hub::Get();
  HANDLE h = nullptr;
  DevNotifyChannel::Get().Join([&](uint64_t seq, const std::vector<std::u16string>& attached) {
    auto request = std::make_shared<NotificationRequest>(queue, cls, seq);
    queue->AddWriter();
    if (fAll && AllDevices(cls))
      for (const auto& name : attached) queue->Write(DeviceDetail(cls, name, true), 0);
    hub.Add(request.get());
    h = AddHandle(request);
  });
  return h;
}

BOOL StopDeviceNotifications(HANDLE h) {
  using namespace platform::detail;
  if (!LookupAs<NotificationRequest>(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(h);
}

namespace platform {

std::vector<BYTE> MakeDeviceBroadcast(const std::u16string& name, DWORD deviceType) {
  std::vector<BYTE> b;
  size_t fields = deviceType == DBT_DEVTYP_VOLUME ? DEV_BROADCAST_VOLUME_NAME_OFFSET : DEV_BROADCAST_PORT_NAME_OFFSET;
  detail::Put32(b, static_cast<uint32_t>(fields + 2 * (name.size() + 1)));
  detail::Put32(b, deviceType);
  detail::Put32(b, 0);
  if (deviceType == DBT_DEVTYP_VOLUME) {
    detail::Put32(b, 0);  // dbcv_unitmask: the device has no drive letters
    b.push_back(0);       // dbcv_flags
    b.push_back(0);
  }
  detail::PutName(b, name);
  return b;
}

bool SendDeviceNotification(const std::u16string& name, bool attached, DWORD deviceType) {
  using namespace platform::detail;
  if (name.empty() || name.size() >= MAX_DEVCLASS_NAMELEN || name.find(u'\0') != std::u16string::npos) return false;
  Hub& hub = Hub::Get();
  DeviceNotice notice;
  notice.name = name;
  notice.attached = attached;
  notice.type = deviceType;
  DevNotifyChannel::Get().Publish(notice, [&](const DeviceNotice& n) { hub.Deliver(n); });
  BroadcastDeviceChange(attached ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, MakeDeviceBroadcast(name, deviceType));
  return true;
}

std::vector<std::u16string> AttachedDevices() { return detail::DevNotifyChannel::Get().Attached(); }

}  // namespace platform
