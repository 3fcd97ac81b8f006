// The device registry, shared by the device's processes through <root>/registry.reg.
//
// Each process keeps the tree parsed from the bytes it last read. Readers re-read the file (small,
// and renamed into place whole, so always complete) and parse again only when its bytes changed.
// Writers take an exclusive flock on <runtime>/registry.lock, apply their change to a fresh read of
// the file and rewrite it through a temporary file and a rename, so concurrent writers never lose
// each other's changes. Lines the reader does not understand (comments, damaged lines) are kept
// where they stood and written back, so a rewrite never drops what a person put in the file.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Handles.h"
#include "PathMap.h"
#include "RegistryFile.h"
#include "Utf.h"
#include "platform/device.h"

namespace {

using platform::detail::Utf16ToUtf8;
using platform::detail::Utf8ToUtf16;

using platform::detail::registry::Key;
using platform::detail::registry::Tree;
using platform::detail::registry::Value;

constexpr const char16_t* kHives[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

// Names compare as the device compares file names (PathMap's folding).
std::u16string Fold(std::u16string s) {
  for (char16_t& c : s) c = platform::detail::FoldCase(c);
  return s;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::detail::FoldCase(a[i]) != platform::detail::FoldCase(b[i])) return false;
  return true;
}

void AddHives(Tree& t) {
  for (const char16_t* h : kHives) {
    Key& k = t.keys[Fold(h)];
    if (k.path.empty()) k.path = h;
  }
}

// Creates the key and every missing parent; `path` is hive + components, already validated.
Key& EnsureKey(Tree& t, const std::u16string& path, bool* created = nullptr) {
  if (created) *created = false;
  size_t pos = 0;
  Key* k = nullptr;
  for (;;) {
    size_t next = path.find(u'\\', pos);
    std::u16string prefix = path.substr(0, next);
    auto it = t.keys.find(Fold(prefix));
    if (it == t.keys.end()) {
      it = t.keys.emplace(Fold(prefix), Key{}).first;
      it->second.path = prefix;
      if (created && next == std::u16string::npos) *created = true;
    }
    k = &it->second;
    if (next == std::u16string::npos) return *k;
    pos = next + 1;
  }
}

// ---- the file's text form ----

std::string Quote(const std::u16string& s) {
  std::string out = "\"";
  std::string u8 = Utf16ToUtf8(s.data(), s.size());
  for (unsigned char c : u8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over one line; every read is bounded by the line's end.
struct Cursor {
  const std::string& s;
  size_t i = 0;
  bool End() const { return i >= s.size(); }
  void Spaces() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool Take(const char* word) {
    size_t n = std::strlen(word);
    if (s.compare(i, n, word) != 0) return false;
    i += n;
    return true;
  }
  bool Quoted(std::u16string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    std::string u8;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        u8 += c;
        continue;
      }
      if (i >= s.size()) return false;
      char e = s[i++];
      switch (e) {
        case '\\': u8 += '\\'; break;
        case '"': u8 += '"'; break;
        case 'r': u8 += '\r'; break;
        case 'n': u8 += '\n'; break;
        case 't': u8 += '\t'; break;
        case 'x': {
          if (i + 2 > s.size()) return false;
          int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
          if (h < 0 || l < 0) return false;
          i += 2;
          char16_t c16 = static_cast<char16_t>(h * 16 + l);
          u8 += Utf16ToUtf8(&c16, 1);
          break;
        }
        default: return false;
      }
    }
    if (i >= s.size()) return false;
    ++i;
    out = Utf8ToUtf16(u8);
    return true;
  }
  bool HexBytes(std::string& out) {
    Spaces();
    if (End()) return true;
    for (;;) {
      Spaces();
      if (i + 2 > s.size()) return false;
      int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      i += 2;
      Spaces();
      if (End()) return true;
      if (s[i] != ',') return false;
      ++i;
    }
  }
  bool HexNumber(DWORD& out, size_t maxDigits) {
    size_t n = 0;
    DWORD v = 0;
    while (i < s.size() && n < maxDigits && HexDigit(s[i]) >= 0) {
      v = v * 16 + static_cast<DWORD>(HexDigit(s[i++]));
      ++n;
    }
    out = v;
    return n > 0;
  }
};

std::string Utf16Bytes(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 2 + 2);
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xff);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Reads "<data>" after the '='; false when it is not one of the forms.
bool ParseData(Cursor& c, Value& v) {
  c.Spaces();
  if (!c.End() && c.s[c.i] == '"') {
    std::u16string text;
    if (!c.Quoted(text)) return false;
    v.type = REG_SZ;
    v.data = Utf16Bytes(text + u'\0');
  } else if (c.Take("dword:")) {
    DWORD n;
    if (!c.HexNumber(n, 8)) return false;
    v.type = REG_DWORD;
    v.data.assign({static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                   static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)});
  } else if (c.Take("multi:")) {
    std::u16string all;
    c.Spaces();
    while (!c.End()) {
      std::u16string one;
      if (!c.Quoted(one)) return false;
      all += one + u'\0';
      c.Spaces();
      if (c.End()) break;
      if (c.s[c.i] != ',') return false;
      ++c.i;
      c.Spaces();
    }
    v.type = REG_MULTI_SZ;
    v.data = Utf16Bytes(all + u'\0');
  } else if (c.Take("hex(")) {
    DWORD type;
    if (!c.HexNumber(type, 8) || !c.Take("):")) return false;
    v.type = type;
    v.data.clear();
    if (!c.HexBytes(v.data)) return false;
  } else if (c.Take("hex:")) {
    v.type = REG_BINARY;
    v.data.clear();
    if (!c.HexBytes(v.data)) return false;
  } else {
    return false;
  }
  c.Spaces();
  return c.End();
}

bool ParseValueLine(const std::string& line, Value& v) {
  Cursor c{line};
  if (c.Take("@")) {
    v.name.clear();
  } else if (!c.Quoted(v.name)) {
    return false;
  }
  c.Spaces();
  if (!c.Take("=")) return false;
  return ParseData(c, v);
}

std::string HexList(const std::string& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (i) out += ',';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::u16string Units(const std::string& data) {
  std::u16string out;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    out += static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
  return out;
}

// The readable form of a value when it reads back to the very same bytes, else raw bytes.
std::string DataText(const Value& v) {
  std::string text;
  if (v.type == REG_SZ && v.data.size() >= 2 && v.data.size() % 2 == 0) {
    std::u16string u = Units(v.data);
    u.pop_back();
    text = Quote(u);
  } else if (v.type == REG_MULTI_SZ && v.data.size() >= 2 && v.data.size() % 2 == 0) {
    std::u16string u = Units(v.data);
    u.pop_back();
    text = "multi:";
    size_t start = 0;
    bool first = true;
    while (start < u.size()) {
      size_t end = u.find(u'\0', start);
      if (end == std::u16string::npos) end = u.size();
      text += (first ? "" : ",") + Quote(u.substr(start, end - start));
      first = false;
      start = end + 1;
    }
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
    char buf[24];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(n));
    text = buf;
  } else if (v.type == REG_BINARY) {
    return "hex:" + HexList(v.data);
  }
  if (!text.empty()) {
    Value back;
    Cursor c{text};
    if (ParseData(c, back) && back.type == v.type && back.data == v.data) return text;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
  return buf + HexList(v.data);
}

}  // namespace

std::string platform::detail::registry::Serialize(const Tree& t) {
  // A key with nothing of its own but subkeys is implied by their headers and not written.
  std::set<std::u16string> parents;
  for (const auto& entry : t.keys) {
    size_t cut = entry.first.rfind(u'\\');
    if (cut != std::u16string::npos) parents.insert(entry.first.substr(0, cut));
  }
  std::string out;
  for (const std::string& l : t.preamble) out += l + "\n";
  for (const auto& [folded, k] : t.keys) {
    bool implied = k.path.find(u'\\') == std::u16string::npos || parents.count(folded);
    if (implied && k.values.empty() && k.kept.empty()) continue;
    if (!out.empty()) out += "\n";
    out += "[" + Utf16ToUtf8(k.path.data(), k.path.size()) + "]\n";
    for (const Value& v : k.values) out += (v.name.empty() ? std::string("@") : Quote(v.name)) + "=" + DataText(v) + "\n";
    for (const std::string& l : k.kept) out += l + "\n";
  }
  return out;
}

namespace {

bool ValidComponent(const std::u16string& c) {
  if (c.empty() || c.size() > 255) return false;
  for (char16_t ch : c)
    if (ch < 0x20) return false;  // would break the file's one-line headers
  return true;
}

// Hive (as stored) + components of "HKLM\a\b" style header text; false for an unknown hive.
bool HeaderPath(const std::u16string& text, std::u16string& path) {
  size_t cut = text.find(u'\\');
  std::u16string hive = Fold(text.substr(0, cut));
  static const std::pair<const char16_t*, int> kNames[] = {
      {u"HKEY_CLASSES_ROOT", 0}, {u"HKCR", 0}, {u"HKEY_CURRENT_USER", 1},
      {u"HKCU", 1},              {u"HKEY_LOCAL_MACHINE", 2}, {u"HKLM", 2}};
  int which = -1;
  for (const auto& [name, index] : kNames)
    if (hive == name) which = index;
  if (which < 0) return false;
  path = kHives[which];
  if (cut == std::u16string::npos) return true;
  std::u16string rest = text.substr(cut + 1);
  size_t pos = 0;
  for (;;) {
    size_t next = rest.find(u'\\', pos);
    std::u16string comp = rest.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
    if (!ValidComponent(comp)) return false;
    path += u'\\';
    path += comp;
    if (next == std::u16string::npos) return true;
    pos = next + 1;
  }
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

}  // namespace

Tree platform::detail::registry::Parse(const std::string& bytes, const std::string& fileName) {
  Tree t;
  AddHives(t);
  Key* current = nullptr;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    std::string raw = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? bytes.size() : nl + 1;
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty()) continue;
    bool understood = false;
    bool comment = line[0] == ';' || line[0] == '#';
    if (line[0] == '[' && line.back() == ']') {
      std::u16string path;
      if (HeaderPath(Utf8ToUtf16(line.substr(1, line.size() - 2)), path)) {
        current = &EnsureKey(t, path);
        understood = true;
      }
    } else if (!comment && current && (line[0] == '"' || line[0] == '@')) {
      Value v;
      if (ParseValueLine(line, v)) {
        understood = true;
        bool replaced = false;
        for (Value& old : current->values)
          if (SameName(old.name, v.name)) old = v, replaced = true;  // the last line wins
        if (!replaced) current->values.push_back(std::move(v));
      }
    }
    if (understood) continue;
    if (!comment)
      std::fprintf(stderr, "velk platform: %s line %d not understood, kept as it is: %s\n", fileName.c_str(), lineNo,
                   line.c_str());
    (current ? current->kept : t.preamble).push_back(line);
  }
  return t;
}

namespace {

using platform::detail::registry::Parse;
using platform::detail::registry::Serialize;

// ---- the shared file ----

bool ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // no file yet: an empty registry
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

class Store {
 public:
  static Store& Get() {
    // Leaked on purpose: static objects of the program read the registry during exit too.
    static Store* s = [] {
      auto* st = new Store;
      platform::OnDeviceReset([st] {
        std::lock_guard<std::mutex> lock(st->mu_);
        st->loaded_ = false;
        st->bytes_.clear();
        st->tree_ = Tree{};
      });
      return st;
    }();
    return *s;
  }

  // Runs `read` on the current tree.
  LONG Read(const std::function<LONG(const Tree&)>& read) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!RefreshLocked()) return ERROR_READ_FAULT;
    return read(tree_);
  }

  // Runs `change` on the current tree under the device-wide lock; it sets *changed when the file
  // must be rewritten.
  LONG Write(const std::function<LONG(Tree&, bool* changed)>& change) {
    std::string lockPath = platform::RuntimeDir() + "/registry.lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_ACCESS_DENIED;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    LONG rc;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!RefreshLocked()) {
        rc = ERROR_READ_FAULT;
      } else {
        bool changed = false;
        rc = change(tree_, &changed);
        if (changed) {
          std::string bytes = Serialize(tree_);
          if (WriteWhole(FilePath(), bytes)) {
            bytes_ = std::move(bytes);
          } else {
            std::fprintf(stderr, "velk platform: cannot rewrite %s: %s\n", FilePath().c_str(), std::strerror(errno));
            loaded_ = false;  // the tree holds a change the file does not: read it again
            rc = ERROR_WRITE_FAULT;
          }
        }
      }
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return rc;
  }

 private:
  static std::string FilePath() { return platform::DeviceRoot() + "/registry.reg"; }

  bool RefreshLocked() {
    std::string bytes;
    if (!ReadWhole(FilePath(), bytes)) return false;
    if (loaded_ && bytes == bytes_) return true;
    tree_ = Parse(bytes, FilePath());
    bytes_ = std::move(bytes);
    loaded_ = true;
    return true;
  }

  std::mutex mu_;
  bool loaded_ = false;
  std::string bytes_;  // the file's bytes that tree_ was read from (or written as)
  Tree tree_;
};

// ---- handles ----

class RegKeyObject : public platform::detail::KernelObject {
 public:
  explicit RegKeyObject(std::u16string path) : path(std::move(path)) {}
  const std::u16string path;  // hive + components, in the case first written
};

LONG Fail(LONG e) {
  if (e != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(e));
  return e;
}

int HiveIndex(HKEY h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= 0x80000000u && v <= 0x80000002u ? static_cast<int>(v - 0x80000000u) : -1;
}

// The path a handle stands for; false for an invalid handle.
bool KeyPath(HKEY h, std::u16string& path) {
  int hive = HiveIndex(h);
  if (hive >= 0) {
    path = kHives[hive];
    return true;
  }
  auto obj = platform::detail::LookupAs<RegKeyObject>(h);
  if (!obj) return false;
  path = obj->path;
  return true;
}

// Appends the components of `sub` to `path`. Windows refuses a leading backslash; a trailing one
// is accepted.
LONG JoinSubKey(std::u16string& path, LPCWSTR sub) {
  if (!sub || !*sub) return ERROR_SUCCESS;
  std::u16string s(sub);
  if (s[0] == u'\\') return ERROR_BAD_PATHNAME;
  if (s.back() == u'\\') s.pop_back();
  size_t pos = 0;
  for (;;) {
    size_t next = s.find(u'\\', pos);
    std::u16string comp = s.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
    if (comp.empty()) return ERROR_BAD_PATHNAME;
    if (!ValidComponent(comp)) return ERROR_INVALID_PARAMETER;
    path += u'\\';
    path += comp;
    if (next == std::u16string::npos) return ERROR_SUCCESS;
    pos = next + 1;
  }
}

HKEY NewKeyHandle(const std::u16string& path) {
  return reinterpret_cast<HKEY>(platform::detail::AddHandle(std::make_shared<RegKeyObject>(path)));
}

const Value* FindValue(const Key& k, const std::u16string& name) {
  for (const Value& v : k.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

std::u16string NameOf(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  std::u16string parent = path;
  if (LONG rc = JoinSubKey(path, lpSubKey)) return Fail(rc);
  std::u16string stored;
  LONG rc = Store::Get().Read([&](const Tree& t) -> LONG {
    if (!t.keys.count(Fold(parent))) return ERROR_KEY_DELETED;
    auto it = t.keys.find(Fold(path));
    if (it == t.keys.end()) return ERROR_FILE_NOT_FOUND;
    stored = it->second.path;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return Fail(rc);
  int hive = HiveIndex(hKey);
  *phkResult = (hive >= 0 && stored == kHives[hive]) ? hKey : NewKeyHandle(stored);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  std::u16string parent = path;
  if (LONG rc = JoinSubKey(path, lpSubKey)) return Fail(rc);
  std::u16string stored;
  bool created = false;
  LONG rc = Store::Get().Write([&](Tree& t, bool* changed) -> LONG {
    if (!t.keys.count(Fold(parent))) return ERROR_KEY_DELETED;
    stored = EnsureKey(t, path, &created).path;
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return Fail(rc);
  int hive = HiveIndex(hKey);
  *phkResult = (hive >= 0 && stored == kHives[hive]) ? hKey : NewKeyHandle(stored);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  std::u16string name = NameOf(lpValueName);
  return Fail(Store::Get().Read([&](const Tree& t) -> LONG {
    auto it = t.keys.find(Fold(path));
    if (it == t.keys.end()) return ERROR_KEY_DELETED;
    const Value* v = FindValue(it->second, name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = v->type;
    DWORD size = static_cast<DWORD>(v->data.size());
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD room = *lpcbData;
    *lpcbData = size;
    if (!lpData) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    std::memcpy(lpData, v->data.data(), size);
    return ERROR_SUCCESS;
  }));
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  Value nv{NameOf(lpValueName), dwType, std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0)};
  return Fail(Store::Get().Write([&](Tree& t, bool* changed) -> LONG {
    auto it = t.keys.find(Fold(path));
    if (it == t.keys.end()) return ERROR_KEY_DELETED;
    for (Value& v : it->second.values) {
      if (!SameName(v.name, nv.name)) continue;
      if (v.type == nv.type && v.data == nv.data) return ERROR_SUCCESS;
      v.type = nv.type;  // the name keeps its first spelling
      v.data = nv.data;
      *changed = true;
      return ERROR_SUCCESS;
    }
    it->second.values.push_back(nv);
    *changed = true;
    return ERROR_SUCCESS;
  }));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  std::u16string name = NameOf(lpValueName);
  return Fail(Store::Get().Write([&](Tree& t, bool* changed) -> LONG {
    auto it = t.keys.find(Fold(path));
    if (it == t.keys.end()) return ERROR_KEY_DELETED;
    auto& values = it->second.values;
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (!SameName(v->name, name)) continue;
      values.erase(v);
      *changed = true;
      return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
  }));
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::u16string path;
  if (!KeyPath(hKey, path)) return Fail(ERROR_INVALID_HANDLE);
  if (!lpSubKey || !*lpSubKey) return Fail(ERROR_BADKEY);  // a hive, or the open key itself, stays
  if (LONG rc = JoinSubKey(path, lpSubKey)) return Fail(rc);
  return Fail(Store::Get().Write([&](Tree& t, bool* changed) -> LONG {
    std::u16string folded = Fold(path);
    auto it = t.keys.find(folded);
    if (it == t.keys.end()) return ERROR_FILE_NOT_FOUND;
    t.keys.erase(it);
    // The subkeys form one range, though not always right after the key ("a\\x1" sorts between).
    std::u16string below = folded + u'\\';
    auto first = t.keys.lower_bound(below), last = first;
    while (last != t.keys.end() && last->first.compare(0, below.size(), below) == 0) ++last;
    t.keys.erase(first, last);
    *changed = true;
    return ERROR_SUCCESS;
  }));
}

LONG RegCloseKey(HKEY hKey) {
  if (HiveIndex(hKey) >= 0) return ERROR_SUCCESS;
  if (!platform::detail::LookupAs<RegKeyObject>(hKey)) return Fail(ERROR_INVALID_HANDLE);
  platform::detail::RemoveHandle(hKey);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  std::u16string path;
  return KeyPath(hKey, path) ? ERROR_SUCCESS : Fail(ERROR_INVALID_HANDLE);
}

namespace platform {

bool RegistryWriteValue(HKEY root, const std::u16string& key, const std::u16string& name, DWORD type,
                        const std::string& bytes) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return false;
  LONG rc = RegSetValueExW(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

bool RegistryWriteString(HKEY root, const std::u16string& key, const std::u16string& name, const std::u16string& value) {
  return RegistryWriteValue(root, key, name, REG_SZ, Utf16Bytes(value + u'\0'));
}

bool RegistryWriteDword(HKEY root, const std::u16string& key, const std::u16string& name, DWORD value) {
  std::string bytes{static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                    static_cast<char>((value >> 16) & 0xff), static_cast<char>(value >> 24)};
  return RegistryWriteValue(root, key, name, REG_DWORD, bytes);
}

std::optional<RegistryValue> RegistryRead(HKEY root, const std::u16string& key, const std::u16string& name) {
  std::u16string path;
  if (!KeyPath(root, path) || JoinSubKey(path, key.c_str()) != ERROR_SUCCESS) return std::nullopt;
  std::optional<RegistryValue> out;
  Store::Get().Read([&](const Tree& t) -> LONG {
    auto it = t.keys.find(Fold(path));
    if (it == t.keys.end()) return ERROR_FILE_NOT_FOUND;
    if (const Value* v = FindValue(it->second, name)) out = RegistryValue{v->type, v->data};
    return ERROR_SUCCESS;
  });
  return out;
}

}  // namespace platform
