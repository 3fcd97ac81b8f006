#include "common/SimProgram.h"

#include <signal.h>

#include <cstdio>
#include <fstream>

namespace velk::sim {
namespace {

sigset_t StopSignals() {
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  return sigs;
}

}  // namespace

bool ReadOptionsFile(const std::string& path, Options* out) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
    size_t eq = line.find('=');
    std::string key = line.substr(start, eq == std::string::npos ? std::string::npos : eq - start);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    key.erase(key.find_last_not_of(" \t") + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    out->emplace_back(key, value);
  }
  return true;
}

void BlockStopSignals() {
  sigset_t sigs = StopSignals();
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
}

void WaitForStop(const std::function<bool()>& stopRequested) {
  sigset_t sigs = StopSignals();
  timespec slice{0, 200 * 1000 * 1000};
  while (!stopRequested()) {
    int sig = sigtimedwait(&sigs, nullptr, &slice);
    if (sig == SIGINT || sig == SIGTERM) break;
  }
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
  }
}

bool GatherOptions(const char* program, const std::string& configPath, const Options& commandLine, Options* out) {
  out->clear();
  if (!configPath.empty() && !ReadOptionsFile(configPath, out)) {
    std::fprintf(stderr, "%s: cannot read %s\n", program, configPath.c_str());
    return false;
  }
  out->insert(out->end(), commandLine.begin(), commandLine.end());
  return true;
}

std::string HostOf(const std::string& hostPort) { return hostPort.substr(0, hostPort.rfind(':')); }

void AnnounceAndWait(const std::string& portsPath, const std::string& portsText, const std::string& banner,
                     const std::function<bool()>& stopRequested) {
  if (!portsPath.empty()) WriteFileAtomically(portsPath, portsText);
  std::printf("%s\n", banner.c_str());
  std::fflush(stdout);
  WaitForStop(stopRequested);
}

}  // namespace velk::sim
