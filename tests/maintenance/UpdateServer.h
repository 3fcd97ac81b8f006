// The simulated update server (sim/update/velk_update.py) for the update tests: started on a
// free loopback port with the test's options, the device's endpoint map pointed at it, its
// record and the files it serves readable by the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace velk::test {

// One request as the server recorded it.
struct ServedRequest {
  std::string path;
  std::string range;   // the Range header, "" without one
  int status = 0;      // 0: none sent
  long sent = 0;       // body bytes sent
};

class UpdateServerTest : public DeviceTest {
 protected:
  static constexpr const char* kHost = "update.velkaris.sim";
  static constexpr const char* kProgramFolder = "/velkup/mirat_grp/company/RZ4/cardunit/";
  static constexpr const char* kSdiFolder = "/velkup/torvik/sdi_patch/";

  void SetUp() override;
  void TearDown() override;
  // Starts the server with these options (added to its loopback listener, record and dump) and
  // writes platform.ini with the endpoint map and `extraIni`; true once it listens.
  bool StartServer(const std::vector<std::string>& options, const std::string& extraIni = "");
  // Another platform.ini beside the endpoint map, at once.
  void UsePlatformIni(const std::string& extraIni);
  std::vector<ServedRequest> Requests() const;
  // The bytes the server serves at a path such as kProgramFolder + "velkaris_2.2.57.zip".
  std::string Served(const std::string& path) const;
  std::string Log() const;

  std::unique_ptr<ChildProcess> server_;
  std::string port_;
};

}  // namespace velk::test
