// What the simulated servers share as programs: their option files, the ports file in the
// device's runtime folder, and the run until a stop signal or a stop request.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velk::sim {

using Options = std::vector<std::pair<std::string, std::string>>;

// "key = value" lines; '#' and ';' start comment lines. False when the file cannot be read.
bool ReadOptionsFile(const std::string& path, Options* out);

// The options file's (when configPath is not empty), then the command line's, which come later
// and so win. False, with the cause on stderr under the program's name, when the file cannot be
// read.
bool GatherOptions(const char* program, const std::string& configPath, const Options& commandLine, Options* out);

// Blocks SIGINT and SIGTERM in this thread and every thread it starts afterwards, so that
// WaitForStop takes them. Call before starting any thread.
void BlockStopSignals();
// Returns on SIGINT, SIGTERM or once stopRequested() is true (looked at every 200 ms).
void WaitForStop(const std::function<bool()>& stopRequested);

// Writes `text` to `path` through a temporary file: complete before anyone reads it.
void WriteFileAtomically(const std::string& path, const std::string& text);

// The host of "host:port".
std::string HostOf(const std::string& hostPort);

// A started server's announcement, then its run: the ports file (unless `portsPath` is empty),
// complete before the one-line banner on stdout, then WaitForStop.
void AnnounceAndWait(const std::string& portsPath, const std::string& portsText, const std::string& banner,
                     const std::function<bool()>& stopRequested);

}  // namespace velk::sim
