// The reader of <device root>/platform.ini, apart from the device state that caches it.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

// The file's settings in file order: keys lower case and trimmed, "section.key" under a
// "[section]" header, values trimmed; blank lines, '#' and ';' comments and lines without '='
// are skipped.
std::vector<std::pair<std::string, std::string>> ParseSettings(std::istream& in);

}  // namespace platform::detail
