// The registry file's reader on arbitrary bytes, and its writer on what was read: the file the
// layer writes for a tree reads back as the same keys, values and kept lines, and writing that
// again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RegistryFile.h"

namespace reg = platform::detail::registry;

namespace {

bool Same(const reg::Value& a, const reg::Value& b) { return a.name == b.name && a.type == b.type && a.data == b.data; }

// Keys with nothing of their own are implied by their subkeys and may come back in another case.
bool SameContent(const reg::Tree& a, const reg::Tree& b) {
  if (a.preamble != b.preamble) return false;
  auto next = [](const reg::Tree& t, std::map<std::u16string, reg::Key>::const_iterator it) {
    while (it != t.keys.end() && it->second.values.empty() && it->second.kept.empty()) ++it;
    return it;
  };
  auto i = next(a, a.keys.begin()), j = next(b, b.keys.begin());
  for (; i != a.keys.end() && j != b.keys.end(); i = next(a, ++i), j = next(b, ++j)) {
    const reg::Key &x = i->second, &y = j->second;
    if (i->first != j->first || x.path != y.path || x.kept != y.kept || x.values.size() != y.values.size()) return false;
    for (size_t k = 0; k < x.values.size(); ++k)
      if (!Same(x.values[k], y.values[k])) return false;
  }
  return i == a.keys.end() && j == b.keys.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const reg::Tree first = reg::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg");
  const std::string written = reg::Serialize(first);
  const reg::Tree second = reg::Parse(written, "fuzz.reg");
  if (!SameContent(first, second)) std::abort();
  if (reg::Serialize(second) != written) std::abort();
  return 0;
}
