#include "UpdateServer.h"

#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace velk::test {
namespace {

// A field of one of the server's JSON lines: a string's text or a number's digits.
std::string Field(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  if (line[at] == '"') {
    size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  size_t end = line.find_first_of(",}", at);
  std::string v = line.substr(at, end - at);
  return v == "null" ? "" : v;
}

}  // namespace

void UpdateServerTest::SetUp() {
  DeviceTest::SetUp();
  LogLineByLine();
  MakeHostDir("\\SDMMC");
  UseManualClockAtUtc(2024, 3, 15, 1);
}

void UpdateServerTest::TearDown() {
  server_.reset();
  platform::test::UseRealClock();
  DeviceTest::TearDown();
}

bool UpdateServerTest::StartServer(const std::vector<std::string>& options, const std::string& extraIni) {
  std::vector<std::string> argv = {"/usr/bin/python3", VELK_UPDATE_SIM, "--listen", "127.0.0.1:0",
                                   "--record",         runtime_ + "/velk-update.jsonl", "--dump",
                                   root_ + "/../served"};
  argv.insert(argv.end(), options.begin(), options.end());
  server_ = std::make_unique<ChildProcess>(argv);
  std::string line = server_->Line(10000);
  const std::string prefix = "velk-update http=127.0.0.1:";
  if (line.compare(0, prefix.size(), prefix) != 0) {
    ADD_FAILURE() << "the update server did not start: " << line;
    return false;
  }
  port_ = line.substr(prefix.size());
  UsePlatformIni(extraIni);
  return true;
}

void UpdateServerTest::UsePlatformIni(const std::string& extraIni) {
  WriteHostFile("\\platform.ini", std::string("endpoint.") + kHost + " = 127.0.0.1\nendpoint." + kHost +
                                      ".port.80 = " + port_ + "\n" + extraIni);
  SYSTEMTIME now;
  GetSystemTime(&now);
  platform::test::SetDevice(root_, runtime_);
  platform::test::UseManualClock(now);
}

std::vector<ServedRequest> UpdateServerTest::Requests() const {
  std::vector<ServedRequest> out;
  std::ifstream in(runtime_ + "/velk-update.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    ServedRequest r;
    r.path = Field(line, "path");
    r.range = Field(line, "range");
    r.status = std::atoi(Field(line, "status").c_str());
    r.sent = std::atol(Field(line, "sent").c_str());
    out.push_back(r);
  }
  return out;
}

std::string UpdateServerTest::Served(const std::string& path) const {
  std::ifstream in(root_ + "/../served" + path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string UpdateServerTest::Log() const {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char name[64];
  snprintf(name, sizeof name, "\\ResidentFlash\\Log\\velkaris-%04d%02d%02d%02d.log", st.wYear, st.wMonth, st.wDay,
           st.wHour);
  return ReadHostFile(name);
}

}  // namespace velk::test
