// Shared pieces of the log-upload tests: a device with logging on and its clock stopped at
// 2026-12-19 10:00 local time, the simulated log receivers of sim/logrecv run as children, their
// JSON-lines records, and archive listings made by Python's zipfile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace velk::test {

class LogJobTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    LogLineByLine();
    UseManualClockAtUtc(2026, 12, 19, 1, 1000);
  }

  // Every log file's text.
  std::string Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec))
      all += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
    return all;
  }

  // platform.ini of the device; takes effect at once (the clock stands still again).
  void UsePlatformIni(const std::string& ini) {
    WriteHostFile("\\platform.ini", ini);
    platform::test::SetDevice(root_, runtime_);
    UseManualClockAtUtc(2026, 12, 19, 1, 1000);
  }
};

// A receiver of sim/logrecv on a free loopback port, ended with the object.
class LogReceiver {
 public:
  // script: "velk_logftp.py" or "velk_loghttp.py"; record: host path of its JSON lines.
  bool Start(const std::string& script, const std::string& record, std::vector<std::string> args) {
    record_ = record;
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(VELK_LOGRECV_DIR) + "/" + script,
                                     "--listen", "127.0.0.1:0", "--record", record, "--ports-file", ""};
    argv.insert(argv.end(), args.begin(), args.end());
    child_ = std::make_unique<ChildProcess>(argv);
    std::string line = child_->Line(10000);
    size_t colon = line.rfind(':');
    if (colon == std::string::npos) return false;
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    return port_ != 0;
  }
  unsigned short Port() const { return port_; }
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The records that contain `part`.
  std::vector<std::string> RecordsWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& r : Records())
      if (r.find(part) != std::string::npos) out.push_back(r);
    return out;
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  std::string record_;
  unsigned short port_ = 0;
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The output of a Python snippet run by /usr/bin/python3 with args; *ok false when it failed.
inline std::string RunPython(const std::string& code, const std::string& args, bool* ok) {
  std::string path = std::filesystem::temp_directory_path().string() + "/velk-py-" + std::to_string(::getpid()) + ".py";
  {
    std::ofstream out(path);
    out << code;
  }
  std::string out;
  FILE* p = popen(("/usr/bin/python3 '" + path + "' " + args).c_str(), "r");
  if (!p) {
    *ok = false;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  *ok = pclose(p) == 0;
  std::remove(path.c_str());
  return out;
}

// One line per entry of the archive at a host path: name, method, size, CRC check result.
inline std::string ListZip(const std::string& hostPath, bool* ok) {
  return RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip()\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)\n"
      "print('testzip', bad)\n",
      "'" + hostPath + "'", ok);
}

}  // namespace velk::test
