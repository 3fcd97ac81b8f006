// One message between two processes of the device, and its bytes on the socket.
//
// Layout, little-endian, 56 bytes of head then the data:
//   u32 length of what follows | u8 type | u8 flags | u8 payload | u8 status | u64 seq
//   u32 sender pid | u32 hwnd | u32 msg | u64 wParam | u64 lParam | u64 dwData | u32 data length | data
//   [u32 route, when flags has kIpcRouted]
// A route is a connection that one thread of the sender opened to the receiver for the replies to
// its requests (announced on it by a kRoute frame whose seq is the route's id): that thread reads
// its replies itself instead of through the sender's reader thread.
// Both ends are builds of this layer, but a frame is still read with every length checked: a
// malformed stream closes the connection, never the reader. The sender pid is informational:
// who sent a frame is known from the kernel (the connection's peer credentials), never from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

enum class IpcType : uint8_t {
  kSend = 1,    // a reply is expected (seq)
  kNotify = 2,
  kPost = 3,
  kReply = 4,   // lParam is the result, status says whether it was delivered
  kOp = 5,      // an operation on the receiver's window (msg = IpcOp), replied to
  kInput = 6,   // mouse input for the receiver's window (msg = the mouse message)
  kRoute = 7,   // first frame on a route: seq is its id
};

enum class IpcPayload : uint8_t {
  kNone = 0,
  kCopyData = 1,  // WM_COPYDATA: dwData and the bytes
  kRecord = 2,    // lParam pointed at a record (WM_DEVICECHANGE): the bytes
  kInts = 3,      // little-endian int32 arguments of an operation or input
  kText = 4,      // UTF-16LE text: WM_SETTEXT's, or the answer to WM_GETTEXT (whose request has none)
};

// kRefused: the message points at memory that cannot be carried to another process.
enum class IpcStatus : uint8_t { kOk = 0, kNoWindow = 1, kHung = 2, kRefused = 3 };

enum class IpcOp : uint32_t { kShow = 1, kSetPos = 2, kEnable = 3 };

constexpr uint8_t kIpcAbortIfHung = 1;
constexpr uint8_t kIpcCaptured = 2;  // input for the capture window itself, not the child under the point
constexpr uint8_t kIpcRouted = 4;    // a request whose reply goes on the route after the data
constexpr size_t kIpcHeadSize = 56;
constexpr uint32_t kIpcMaxData = 64u << 20;

struct IpcFrame {
  IpcType type = IpcType::kSend;
  uint8_t flags = 0;
  IpcPayload payload = IpcPayload::kNone;
  IpcStatus status = IpcStatus::kOk;
  uint64_t seq = 0;
  uint32_t senderPid = 0;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint64_t dwData = 0;
  std::string data;
  uint32_t route = 0;  // 0: the reply goes on the connection the request came on

  void AddInt(int32_t v);
  // The i-th int32 of a kInts payload, 0 when absent.
  int32_t Int(size_t i) const;
  // A kText payload: set, or read (false when the data is not whole UTF-16 units).
  void SetText(const std::u16string& text);
  bool Text(std::u16string* text) const;
};

std::string EncodeFrame(const IpcFrame& f);
// Reads one frame from the start of [p, p+n): the bytes it took, 0 when the frame is not complete
// yet, -1 when the stream is malformed.
long DecodeFrame(const char* p, size_t n, IpcFrame* out);

}  // namespace platform::detail
