// The registry file's text form, apart from the store that shares it between processes: a tree of
// keys parsed from the file's bytes, and the bytes written for a tree. Parsing any bytes gives a
// tree; writing that tree and parsing the result gives the same tree back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::detail::registry {

struct Value {
  std::u16string name;
  DWORD type = 0;  // REG_NONE
  std::string data;
};

struct Key {
  std::u16string path;             // as first written, "HKEY_LOCAL_MACHINE\SOFTWARE\X"
  std::vector<Value> values;       // in creation order, as Windows enumerates them
  std::vector<std::string> kept;   // lines of the file that are neither headers nor values
};

// Keyed by the folded path, so that a key's subkeys follow it as one contiguous range.
struct Tree {
  std::map<std::u16string, Key> keys;
  std::vector<std::string> preamble;  // kept lines before the first header
};

// Lines it does not understand are kept (and named on standard error with fileName).
Tree Parse(const std::string& bytes, const std::string& fileName);
std::string Serialize(const Tree& t);

}  // namespace platform::detail::registry
