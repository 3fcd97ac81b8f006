// The uploads through the dispatch link, against the simulated dispatch server: log archives and
// tachograph files as the server received their chunks, a wrong echo that ends the file, the
// files with nothing to send and a file another process holds; and the fare report against the
// simulated payment gateway over HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CDeviceConfig.h"
#include "CDispatchServer.h"
#include "CallDataFixture.h"
#include "SimHarness.h"
#include "support/ChildProcess.h"

namespace {

using velk::test::CallDataFixture;

// Gives each test its own simulated server, so record counts start from zero, and points the
// device code at it. Tests then drive the object from Data() and compare its return value with
// what the server recorded.
class CallDataUploadsTest : public CallDataFixture {
 protected:
  // The server has to be started before Connect(), which reads the port from it. A failed start
  // ends the setup with the server's own error text.
  void SetUp() override {
    CallDataFixture::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Error();
    Connect();
  }
  // After the object is made: it sets the server from the settings.
  void Connect() {
    // Called for its side effect: it makes the object if there is none yet. With the two lines
    // swapped, the address from the settings would replace the test server's. For the same reason
    // a test that calls Restart() has to call Connect() again.
    Data();
    CDispatchServer::SetAddress("127.0.0.1", server_.Port());
  }
  velk::test::SimHarness server_{"20261219100000"};
};

// Bytes that repeat only after 256 positions, since 13 is odd. Neither 1000 nor 4000 is a multiple
// of 256, so chunks start on different bytes: with chunks of 4000 they start with 5, 37 and 69. A
// chunk sent twice or out of order therefore shows when the data is joined and compared.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 13 + 5);
  return s;
}

TEST_F(CallDataUploadsTest, ALogArchiveGoesInChunksOf4000OnOneConnection) {
  // 8001 is two full chunks and one byte more, so the last chunk is the smallest there can be.
  const std::string file = Pattern(8001);
  WriteHostFile("\\ResidentFlash\\SendLog\\26121910001234-567800-8271.tco", file);
  Data().SetModemPhoneNum("01012345678", 11);
  EXPECT_EQ(Data().ReqLog("26121910001234-567800-8271.tco"), 1) << Log();

  auto records = server_.Records();
  // An assertion rather than an expectation, because the loop below indexes three records.
  ASSERT_EQ(records.size(), 3u) << Log();
  const unsigned kLengths[] = {4000, 4000, 1};
  std::string data;
  for (size_t i = 0; i < 3; i++) {
    const auto& r = records[i];
    ASSERT_TRUE(r.tacho.has_value()) << i;
    EXPECT_EQ(r.header.type, 6) << i;
    EXPECT_EQ(r.header.subType, 0) << i;
    // 151 bytes come before the data in each message, so the totals are 4151, 4151 and 152.
    EXPECT_EQ(r.header.total, 151 + kLengths[i]) << i;
    EXPECT_EQ(r.header.phone, "01012345678") << i;
    EXPECT_EQ(r.tacho->company, "QRB_LOG000") << i;
    EXPECT_EQ(r.tacho->fileName, "26121910001234-567800-8271.tco") << i;
    // The size is that of the whole file and is the same in each chunk; the chunk's own size is in
    // dataLength. Chunk numbers start at 1.
    EXPECT_EQ(r.tacho->fileSize, 8001u) << i;
    EXPECT_EQ(r.tacho->chunk, i + 1) << i;
    EXPECT_EQ(r.tacho->dataLength, kLengths[i]) << i;
    EXPECT_EQ(r.connection, records[0].connection) << i;
    EXPECT_TRUE(r.error.empty()) << r.error;
    // Drops the 151 bytes in front and joins the rest in the order received, so the comparison
    // after the loop covers content as well as order.
    data += r.raw.substr(151);
  }
  EXPECT_EQ(data, file);
  const std::string log = Log();
  EXPECT_NE(log.find("<I> ReqLog Start"), std::string::npos) << log;
  EXPECT_NE(log.find("회사ID[QRB_LOG000] 전송파일[26121910001234-567800-8271.tco] 전송파일사이즈[8001/8001]"),
            std::string::npos)
      << log;
}

TEST_F(CallDataUploadsTest, AWrongEchoEndsTheFile) {
  WriteHostFile("\\ResidentFlash\\SendLog\\a.tco", Pattern(9000));
  Data().SetModemPhoneNum("01012345678", 11);
  // The fault is queued for message type 6, the type the upload chunks carry, and spoils the
  // answer to the first one.
  server_.QueueFault(6, {velk::sim::FaultKind::kCorruptEcho, 0});
  EXPECT_EQ(Data().ReqLog("a.tco"), 0);
  // 9000 bytes would need three chunks. A single record shows that nothing more was sent after the
  // wrong echo, neither the next chunk nor the same one again.
  EXPECT_EQ(server_.Records().size(), 1u);
}

TEST_F(CallDataUploadsTest, NothingToSendIsDoneAndNoNumberIsNoRequest) {
  Data().SetModemPhoneNum("01012345678", 11);
  // A missing file and an empty one both count as done and return 1, though no message reaches the
  // server.
  EXPECT_EQ(Data().ReqLog("missing.tco"), 1);
  WriteHostFile("\\ResidentFlash\\SendLog\\empty.tco", "");
  EXPECT_EQ(Data().ReqLog("empty.tco"), 1);
  EXPECT_EQ(server_.Records().size(), 0u);

  // The new object has no phone number. A file with content now gives 0 instead of 1, again
  // without a message.
  Restart();
  Connect();
  WriteHostFile("\\ResidentFlash\\SendLog\\a.tco", "abc");
  EXPECT_EQ(Data().ReqLog("a.tco"), 0);
  EXPECT_EQ(server_.Records().size(), 0u);
}

// Tachograph files: the company field of every chunk as the identity makes it, the chunks of
// 1,000 bytes 100 ms apart on one connection.
TEST_F(CallDataUploadsTest, ATachographFileGoesInChunksOf1000HundredMillisecondsApart) {
  struct Case {
    const char* name;
    char meterId;
    const char* meterType;  // DeviceConfig.ini's MeterDevice, "" for none
    const char* company;
    // The meter ID goes behind the company after a slash and wins over the meter type, which goes
    // in front when there is no ID. Eleven characters still fit, but SEOULTX0021 with /A makes 13,
    // and then the field is sent empty, not cut short.
    const char* field;  // the company field on the wire
  } cases[] = {
      {"meter ID", 'A', "K", "TX0021", "TX0021/A"},
      {"meter type", 0, "K", "TX0021", "KTX0021"},
      {"company alone", 0, "", "SEOULTX0021", "SEOULTX0021"},
      {"13 characters leave the field empty", 'A', "", "SEOULTX0021", ""},
  };
  const std::string file = Pattern(2500);
  Data().SetModemPhoneNum("01012345678", 11);
  // The server runs on through all cases and keeps its records, so each case reads its own three
  // from this index: 0 to 2, then 3 to 5, and so on.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\ResidentFlash\\Velkaris\\DeviceConfig.ini",
                  std::string("[DeviceConfig]\r\n") + (c.meterType[0] ? std::string("MeterDevice ") + c.meterType + "\r\n" : ""));
    // The settings object is shared by the cases, so the file is loaded again after each rewrite;
    // otherwise a case could run with the meter type of the one before.
    CDeviceConfig::GetInstance()->LoadDeviceConfig();
    Restart();
    Connect();
    Data().SetModemPhoneNum("01012345678", 11);
    // The meter has told its state: the Ride Code is not waited for.
    Data().SetRideState(0);
    // A case with 0 relies on Restart() having dropped the ID of the case before.
    if (c.meterId) Data().SetMeterId(c.meterId);
    Data().SetCompanyId(c.company, static_cast<int>(strlen(c.company)));
    WriteHostFile("\\ResidentFlash\\Tacho\\20261219093000.tco", file);

    const DWORD before = GetTickCount();
    EXPECT_EQ(Data().ReqTacho("20261219093000.tco"), 1) << Log();
    // Three chunks have two pauses of 100 ms between them, and none follows the last. The exact
    // comparison needs the test clock; on a real one the sending itself would add time.
    EXPECT_EQ(GetTickCount() - before, 200u);

    auto records = server_.Records();
    ASSERT_EQ(records.size(), seen + 3) << Log();
    const unsigned kLengths[] = {1000, 1000, 500};
    std::string data;
    for (size_t i = 0; i < 3; i++) {
      const auto& r = records[seen + i];
      ASSERT_TRUE(r.tacho.has_value()) << i;
      EXPECT_EQ(r.header.type, 6) << i;
      EXPECT_EQ(r.header.subType, 0) << i;
      EXPECT_EQ(r.header.rideCode, 0) << i;
      EXPECT_EQ(r.header.total, 151 + kLengths[i]) << i;
      EXPECT_EQ(r.header.phone, "01012345678") << i;
      EXPECT_EQ(r.tacho->company, c.field) << i;
      EXPECT_EQ(r.tacho->fileName, "20261219093000.tco") << i;
      EXPECT_EQ(r.tacho->fileSize, 2500u) << i;
      EXPECT_EQ(r.tacho->chunk, i + 1) << i;
      EXPECT_EQ(r.tacho->dataLength, kLengths[i]) << i;
      EXPECT_EQ(r.connection, records[seen].connection) << i;
      data += r.raw.substr(151);
    }
    seen += 3;
    EXPECT_EQ(data, file);
    EXPECT_NE(Log().find("<I> ReqTacho 결과[00"), std::string::npos);
  }
}

// The walk of the tachograph folder: an empty file is done and deleted, a file another process
// holds stays and ends the walk, a wrong echo too; the rest go on the next pass.
TEST_F(CallDataUploadsTest, TheTachographWalkStopsAtTheFirstFileNotSent) {
  Data().SetModemPhoneNum("01012345678", 11);
  Data().SetCompanyId("TX0021", 6);
  const std::string kTacho = "\\ResidentFlash\\Tacho\\";
  WriteHostFile(kTacho + "a.tco", "");
  WriteHostFile(kTacho + "b.tco", Pattern(1500));
  WriteHostFile(kTacho + "c.tco", Pattern(10));
  // A real second process opens b.tco. Waiting for its line makes sure the file is held before the
  // walk begins.
  velk::test::ChildProcess holder({VELK_FILES_PEER, "open", kTacho + "b.tco", "r", "-", "hold"}, {}, "", true);
  ASSERT_TRUE(holder.WaitForLine("holding", 10000));

  Data().CheckTachoFile();
  EXPECT_FALSE(HostExists(kTacho + "a.tco"));
  EXPECT_TRUE(HostExists(kTacho + "b.tco"));
  EXPECT_TRUE(HostExists(kTacho + "c.tco"));
  // Three different reasons add up to zero: a.tco has no data, b.tco cannot be read, and c.tco is
  // not reached.
  EXPECT_EQ(server_.Records().size(), 0u);
  const std::string log = Log();
  EXPECT_NE(log.find("CheckTachoFile 타코파일[a.tco] 전송결과[성공] 타코삭제결과[성공]"), std::string::npos) << log;
  EXPECT_NE(log.find("CheckTachoFile 타코파일[b.tco] 전송결과[실패] 타코삭제결과[실패]"), std::string::npos) << log;
  EXPECT_EQ(log.find("CheckTachoFile[c.tco]"), std::string::npos) << log;

  // Ending the input lets the holder finish, and the wait makes sure b.tco is free before the next
  // pass.
  holder.CloseInput();
  ASSERT_TRUE(holder.Wait(10000));
  // The second chunk of b gets a wrong echo.
  server_.QueueFault(6, {velk::sim::FaultKind::kNone, 0});
  server_.QueueFault(6, {velk::sim::FaultKind::kCorruptEcho, 0});
  Data().CheckTachoFile();
  EXPECT_TRUE(HostExists(kTacho + "b.tco"));
  EXPECT_TRUE(HostExists(kTacho + "c.tco"));
  EXPECT_EQ(server_.Records().size(), 2u);

  Data().CheckTachoFile();
  EXPECT_FALSE(HostExists(kTacho + "b.tco"));
  EXPECT_FALSE(HostExists(kTacho + "c.tco"));
  auto records = server_.Records();
  // Two records from the failed pass, two for b.tco and one for c.tco. The file starts over from
  // its first chunk; it does not resume at the one that failed.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].tacho->fileName, "b.tco");
  EXPECT_EQ(records[3].tacho->chunk, 2);
  EXPECT_EQ(records[3].tacho->dataLength, 500u);
  EXPECT_EQ(records[4].tacho->fileName, "c.tco");
  EXPECT_EQ(records[4].raw.substr(151), Pattern(10));
}

// The fare report against the simulated gateway (sim/paygw) with a test CA the device trusts.
class PayGatewayTest : public CallDataUploadsTest {
 protected:
  void SetUp() override {
    CallDataUploadsTest::SetUp();
    // A folder beside the device's root, not inside it, so keys and recorded bodies do not appear
    // among the device's files.
    tls_ = root_.substr(0, root_.rfind('/')) + "/paygw";
    // Makes a short-lived CA and a server certificate signed by it. The host name has to be in
    // subjectAltName, where TLS clients look for it. The steps are joined with &&, so the first
    // failure gives a nonzero status, which the assertion below catches; the openssl messages
    // themselves are discarded.
    const std::string cmd =
        "mkdir -p " + tls_ + " && cd " + tls_ +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
        " -days 3 -subj '/CN=Velk Pay Test CA' 2>/dev/null"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr"
        " -subj '/CN=pay.velkaris.test' 2>/dev/null"
        " && printf 'subjectAltName=DNS:pay.velkaris.test\\nextendedKeyUsage=serverAuth\\n' > ext"
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2"
        " -extfile ext 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Data().SetModemPhoneNum("01012345678", 11);
  }
  void TearDown() override {
    // The gateway writes its record under runtime_, so it goes before the base fixture cleans up.
    gateway_.reset();
    CallDataUploadsTest::TearDown();
  }
  // Starts the gateway, then sets up the device to reach and trust it. Returns false if the
  // gateway's first line is not the expected one, so callers have to assert the result.
  bool StartGateway(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", VELK_PAYGW_SIM, "--cert", tls_ + "/srv.pem", "--key",
                                     tls_ + "/srv.key", "--listen", "127.0.0.1:0", "--record",
                                     runtime_ + "/velk-paygw.jsonl", "--dump", tls_ + "/bodies"};
    argv.insert(argv.end(), options.begin(), options.end());
    gateway_ = std::make_unique<velk::test::ChildProcess>(argv);
    const std::string line = gateway_->Line(10000);
    const std::string prefix = "velk-paygw https=127.0.0.1:";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    // The CA in the device, named by its device path, as the default device has it.
    std::ifstream ca(tls_ + "/ca.pem", std::ios::binary);
    std::stringstream pem;
    pem << ca.rdbuf();
    WriteHostFile("\\PayGateway\\ca.pem", pem.str());
    // The device code keeps using the real host name and port 443, and only the endpoint behind
    // them changes. The name must stay as it is, because the certificate is issued for it.
    WriteHostFile("\\platform.ini", "endpoint.pay.velkaris.test = 127.0.0.1\nendpoint.pay.velkaris.test.port.443 = " +
                                         line.substr(prefix.size()) + "\nca_file = \\PayGateway\\ca.pem\n");
    platform::test::SetDevice(root_, runtime_);
    // Certificates are checked against the host's today.
    platform::test::UseRealClock();
    return true;
  }
  // Request numbers start at 1. A body that was not recorded comes back as an empty string, so the
  // comparison fails with a readable message.
  std::string Body(int seq) const {
    std::ifstream in(tls_ + "/bodies/" + std::to_string(seq) + ".body", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // One line per request; with no record file yet the list is empty.
  std::vector<std::string> Reports() const {
    std::vector<std::string> lines;
    std::ifstream in(runtime_ + "/velk-paygw.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Not a complete JSON document: it starts at "body" and its last brace closes an outer object
  // that the device opens with its header. The values go in unescaped, which the structure test
  // below depends on.
  static std::string Fare(const char* drvId, const char* kind, const char* fee, const char* curTime) {
    return std::string("\"body\":{\"reqTaxiMeterPayInfo\":{\"drvId\":\"") + drvId + "\",\"kind\":\"" + kind +
           "\",\"call_fee\":\"" + fee + "\",\"takeon_fee\":\"3800\",\"cur_time\":\"" + curTime +
           "\",\"takeon_time\":\"20261219091000\",\"takeoff_time\":\"20261219092500\",\"takeon_mileage\":\"12\","
           "\"takeoff_mileage\":\"0\"}}}";
  }
  const std::string kPay = "\\ResidentFlash\\Velkaris\\PayInfo\\";
  std::string tls_;
  std::unique_ptr<velk::test::ChildProcess> gateway_;
};

TEST_F(PayGatewayTest, EachFareFileIsPostedAsJsonAndDeletedOnSuccess) {
  ASSERT_TRUE(StartGateway());
  WriteHostFile(kPay + "20261219093000.pay", Fare("01234", "M", "1000", "20261219093000"));
  WriteHostFile(kPay + "20261219094500.pay", Fare("01234", "A", "0", "20261219094500"));
  // Without the .pay ending the file is neither posted nor deleted.
  WriteHostFile(kPay + "note.txt", "not a fare");
  Data().CheckPayInfoFile();

  EXPECT_FALSE(HostExists(kPay + "20261219093000.pay"));
  EXPECT_FALSE(HostExists(kPay + "20261219094500.pay"));
  EXPECT_TRUE(HostExists(kPay + "note.txt"));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  // The first request is the file with the earlier name. The header is added by the device, with
  // the number from SetModemPhoneNum.
  EXPECT_EQ(Body(1),
            "{\"header\":{\"reqHeader\":{\"areaCd\":\"00001\",\"telNo\":\"01012345678\"}},\"body\":{\"reqTaxiMeterPayInfo\":"
            "{\"drvId\":\"01234\",\"kind\":\"M\",\"call_fee\":\"1000\",\"takeon_fee\":\"3800\",\"cur_time\":"
            "\"20261219093000\",\"takeon_time\":\"20261219091000\",\"takeoff_time\":\"20261219092500\","
            "\"takeon_mileage\":\"12\",\"takeoff_mileage\":\"0\"}}}");
  EXPECT_NE(Body(2).find("\"kind\":\"A\",\"call_fee\":\"0\""), std::string::npos) << Body(2);
  for (const std::string& r : reports) {
    EXPECT_NE(r.find("\"path\": \"/callappgw/TaxiMeterPayInfo\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"req_app_code\": \"tumbrelquid\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"ok\": true"), std::string::npos) << r;
  }
  const std::string log = Log();
  // The gateway must receive the code in full, while the log may show only asterisks.
  EXPECT_EQ(log.find("tumbrelquid"), std::string::npos) << log;
  EXPECT_NE(log.find("reqAppCode: ****"), std::string::npos) << log;
  EXPECT_NE(log.find("ReportPayInfo Receive Result[1][0]"), std::string::npos) << log;
  EXPECT_NE(log.find("CheckPayInfoFile 파일[20261219093000.pay] 전송결과[성공] 삭제결과[성공]"), std::string::npos) << log;
}

TEST_F(PayGatewayTest, AnAnswerWithoutTheSuccessWordKeepsTheFileAndEndsTheWalk) {
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {{"refused", "refused"}, {"empty", "empty"}, {"closed", "close"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first request gets this answer; the ones after it succeed.
    ASSERT_TRUE(StartGateway({"--answer", c.answer, "--answer-count", "1"}));
    WriteHostFile(kPay + "20261219093000.pay", Fare("01234", "M", "1000", "20261219093000"));
    WriteHostFile(kPay + "20261219094500.pay", Fare("01234", "M", "1000", "20261219094500"));
    Data().CheckPayInfoFile();
    EXPECT_TRUE(HostExists(kPay + "20261219093000.pay"));
    EXPECT_TRUE(HostExists(kPay + "20261219094500.pay"));
    EXPECT_EQ(Reports().size(), 1u);
    // The next pass gets the gateway's success.
    Data().CheckPayInfoFile();
    EXPECT_FALSE(HostExists(kPay + "20261219093000.pay"));
    EXPECT_FALSE(HostExists(kPay + "20261219094500.pay"));
    // One request from the failed pass and two from the second, as the kept file is posted again.
    EXPECT_EQ(Reports().size(), 3u);
    gateway_.reset();
    // Removed only after the gateway has ended, so the next case counts its reports from zero.
    std::remove((runtime_ + "/velk-paygw.jsonl").c_str());
  }
}

// Nothing in a fare file changes the JSON's structure: its values are posted escaped, a file not
// in the fare layout stays and holds back no other.
TEST_F(PayGatewayTest, AFareFileCannotChangeThePostedStructure) {
  ASSERT_TRUE(StartGateway());
  // Its braces match the ending of a fare file, but the fare fields are missing. The name sorts
  // before the good file, which shows that a malformed file is passed over, whereas a refused one
  // ends the walk.
  WriteHostFile(kPay + "20261219090000.pay", "\"body\":{\"evil\":1}}}");
  // The driver ID tries to close its own object and open another, the kind ends in a backslash
  // that could swallow the closing quote, and the fee holds a real tab.
  WriteHostFile(kPay + "20261219093000.pay", Fare("01\"},\"x\":{\"", "M\\", "10\t00", "20261219093000"));
  Data().CheckPayInfoFile();
  EXPECT_TRUE(HostExists(kPay + "20261219090000.pay"));
  EXPECT_FALSE(HostExists(kPay + "20261219093000.pay"));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"ok\": true"), std::string::npos) << reports[0];
  EXPECT_NE(Body(1).find("{\"drvId\":\"01\\\"},\\\"x\\\":{\\\"\",\"kind\":\"M\\\\\",\"call_fee\":\"10\\u000900\","),
            std::string::npos)
      << Body(1);
  EXPECT_NE(Log().find("<E> CCallData::ReportPayInfo["), std::string::npos);
}

}  // namespace
