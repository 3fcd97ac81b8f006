// What WinINet reads from a server by itself: the HTTP reply's head as curl hands it over line by
// line, a reply header looked up by name, and an FTP LIST reply. Every read is bounded by the
// text given; what cannot be read is left out, never guessed.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace platform::net {

// One header line without its line end. A status line ("HTTP/...") starts the head again, since
// 1xx replies come before the final one; the empty line ends it once the status is final.
void TakeReplyLine(const std::string& line, std::vector<std::string>* head, long* status, bool* done);

// The index-th (from 0) value, trimmed, of the header `name` (any case) in lines[first...].
bool FindHeader(const std::vector<std::string>& lines, size_t first, const std::string& name, DWORD index,
                std::string* value);

// The entries of a LIST reply (Unix or DOS lines) whose names match the Windows wildcard pattern.
std::vector<WIN32_FIND_DATAW> ParseListing(const std::string& listing, const std::string& pattern);

}  // namespace platform::net
