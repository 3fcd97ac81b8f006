#include "IpcFrame.h"

namespace platform::detail {
namespace {

void Put(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint64_t Get(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

void IpcFrame::AddInt(int32_t v) { Put(data, static_cast<uint32_t>(v), 4); }

int32_t IpcFrame::Int(size_t i) const {
  if (data.size() < (i + 1) * 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(Get(data.data() + i * 4, 4)));
}

void IpcFrame::SetText(const std::u16string& text) {
  payload = IpcPayload::kText;
  data.clear();
  data.reserve(text.size() * 2);
  for (char16_t c : text) Put(data, c, 2);
}

bool IpcFrame::Text(std::u16string* text) const {
  if (payload != IpcPayload::kText || data.size() % 2) return false;
  text->resize(data.size() / 2);
  for (size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char16_t>(Get(data.data() + 2 * i, 2));
  return true;
}

std::string EncodeFrame(const IpcFrame& f) {
  std::string s;
  const size_t trailer = f.route ? 4 : 0;
  s.reserve(kIpcHeadSize + f.data.size() + trailer);
  Put(s, kIpcHeadSize - 4 + f.data.size() + trailer, 4);
  Put(s, static_cast<uint8_t>(f.type), 1);
  Put(s, f.route ? (f.flags | kIpcRouted) : (f.flags & ~kIpcRouted), 1);
  Put(s, static_cast<uint8_t>(f.payload), 1);
  Put(s, static_cast<uint8_t>(f.status), 1);
  Put(s, f.seq, 8);
  Put(s, f.senderPid, 4);
  Put(s, f.hwnd, 4);
  Put(s, f.msg, 4);
  Put(s, f.wParam, 8);
  Put(s, static_cast<uint64_t>(f.lParam), 8);
  Put(s, f.dwData, 8);
  Put(s, f.data.size(), 4);
  s += f.data;
  if (f.route) Put(s, f.route, 4);
  return s;
}

long DecodeFrame(const char* p, size_t n, IpcFrame* out) {
  if (n < 4) return 0;
  uint64_t length = Get(p, 4);
  if (length < kIpcHeadSize - 4 || length > kIpcHeadSize + kIpcMaxData) return -1;
  if (n < 4 + length) return 0;
  uint8_t type = static_cast<uint8_t>(p[4]);
  uint8_t flags = static_cast<uint8_t>(p[5]);
  uint8_t payload = static_cast<uint8_t>(p[6]);
  uint8_t status = static_cast<uint8_t>(p[7]);
  if (type < 1 || type > 7 || payload > 4 || status > 3) return -1;
  const uint64_t trailer = (flags & kIpcRouted) ? 4 : 0;
  uint64_t dataLength = Get(p + 52, 4);
  if (dataLength > kIpcMaxData || dataLength + trailer != length - (kIpcHeadSize - 4)) return -1;
  out->type = static_cast<IpcType>(type);
  out->flags = flags;
  out->payload = static_cast<IpcPayload>(payload);
  out->status = static_cast<IpcStatus>(status);
  out->seq = Get(p + 8, 8);
  out->senderPid = static_cast<uint32_t>(Get(p + 16, 4));
  out->hwnd = static_cast<uint32_t>(Get(p + 20, 4));
  out->msg = static_cast<uint32_t>(Get(p + 24, 4));
  out->wParam = Get(p + 28, 8);
  out->lParam = static_cast<int64_t>(Get(p + 36, 8));
  out->dwData = Get(p + 44, 8);
  out->data.assign(p + kIpcHeadSize, dataLength);
  out->route = trailer ? static_cast<uint32_t>(Get(p + kIpcHeadSize + dataLength, 4)) : 0;
  if (trailer && out->route == 0) return -1;  // no route has id 0
  return static_cast<long>(4 + length);
}

}  // namespace platform::detail
