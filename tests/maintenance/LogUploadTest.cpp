// The log job's uploads against the simulated receivers on loopback: the HTTP form with its
// exact multipart bytes and its reply rule, FTP with the name search, the card error logs, and
// whole passes from a "#CMD#" order to the archive at its receiver, the dispatch link included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCallData.h"
#include "CCheckCmd.h"
#include "CDispatchServer.h"
#include "ILogJobHost.h"
#include "LogJobSupport.h"
#include "SimHarness.h"

namespace {

using velk::test::Has;
using velk::test::LogJobTest;
using velk::test::LogReceiver;

const char kArchive[] = "26121910001234-567800-8271.tco";

class LogUploadTest : public LogJobTest {
 protected:
  std::string Rt(const std::string& name) const { return runtime_ + "/" + name; }
  // Host bytes of a file a receiver kept.
  static std::string HostBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string StartHttp(LogReceiver* r, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--store", Rt("store")});
    return r->Start("velk_loghttp.py", Rt("http.jsonl"), args) ? "" : "http receiver did not start";
  }
  std::string StartFtp(LogReceiver* r, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--home", Rt("ftp"), "--user", "logger", "--password", "s3cr3t-pw"});
    return r->Start("velk_logftp.py", Rt("ftp.jsonl"), args) ? "" : "ftp receiver did not start";
  }
};

// Bytes 0..255 over and over: every byte value crosses the upload.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

TEST_F(LogUploadTest, HttpSendsTheMultipartBytesAndReadsTheSavedName) {
  LogReceiver http;
  ASSERT_EQ(StartHttp(&http), "");
  const std::string file = Pattern(2500);  // three pieces of at most 1,024 bytes
  WriteHostFile(std::string("\\ResidentFlash\\SendLog\\") + kArchive, file);

  CCheckCmd cmd;
  EXPECT_EQ(cmd.HttpPostUpload("127.0.0.1", http.Port(), "/tebrolix/receive.jsp", "\\ResidentFlash\\SendLog",
                               kArchive),
            1)
      << Log();
  std::vector<std::string> rec = http.Records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_TRUE(Has(rec[0], "\"path\": \"/tebrolix/receive.jsp\"")) << rec[0];
  EXPECT_TRUE(Has(rec[0], "\"ok\": true")) << rec[0];
  EXPECT_TRUE(Has(rec[0], "[\"Content-Type\", \"multipart/form-data; boundary=---------------------------7d16d3kelpmax\"]"))
      << rec[0];
  EXPECT_TRUE(Has(rec[0], "[\"Accept\", \"text/*\"]") || Has(rec[0], "[\"Accept\", \"*/*, text/*\"]")) << rec[0];

  const std::string head =
      "-----------------------------7d16d3kelpmax\r\n"
      "Content-Disposition: form-data; name=\"userFile\"; filename=\"26121910001234-567800-8271.tco\"\r\n\r\n";
  const std::string foot = "\r\n-----------------------------7d16d3kelpmax--\r\n";
  EXPECT_EQ(HostBytes(Rt("store/1.body")), head + file + foot);
  EXPECT_TRUE(Has(rec[0], "\"content_length\": \"" + std::to_string(head.size() + file.size() + foot.size()) + "\""))
      << rec[0];
  EXPECT_EQ(HostBytes(Rt("store/1-26121910001234-567800-8271.tco")), file);
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "InternetWriteFile Send[1024]")) << log;
  EXPECT_TRUE(Has(log, "InternetWriteFile Send[2048]")) << log;
  EXPECT_TRUE(Has(log, "InternetWriteFile Send[2500]")) << log;
  EXPECT_TRUE(Has(log, "저장이름[1-26121910001234-567800-8271.tco]")) << log;
}

struct ReplyCase {
  const char* name;
  const char* fault;
  int expect;
};

const ReplyCase kReplies[] = {
    {"saved", "", 1},
    {"three_characters_before_the_tag", "short-name", 0},
    {"no_marker", "no-marker", 0},
    {"server_error", "status-500", 0},
    {"closed_without_reply", "close", 0},
};

class HttpReplyTest : public LogUploadTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HttpReplyTest, OnlyASavedNameOfMoreThanFourCharactersIsSuccess) {
  LogReceiver http;
  std::vector<std::string> args;
  if (GetParam().fault[0]) args = {"--fail", GetParam().fault};
  ASSERT_EQ(StartHttp(&http, args), "");
  WriteHostFile(std::string("\\ResidentFlash\\SendLog\\") + kArchive, "zip bytes");
  CCheckCmd cmd;
  EXPECT_EQ(cmd.HttpPostUpload("127.0.0.1", http.Port(), "/r.jsp", "\\ResidentFlash\\SendLog", kArchive),
            GetParam().expect)
      << Log();
  EXPECT_EQ(http.Records().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, HttpReplyTest, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

TEST_F(LogUploadTest, HttpFailsCleanlyWithoutAFileOrAReceiver) {
  CCheckCmd cmd;
  EXPECT_EQ(cmd.HttpPostUpload("127.0.0.1", 9, "/r.jsp", "\\ResidentFlash\\SendLog", "missing.tco"), 0);
  EXPECT_TRUE(Has(Log(), "fopen Error[")) << Log();
  EXPECT_EQ(cmd.HttpPostUpload("127.0.0.1", 9, "/r.jsp", "", kArchive), 0);
  WriteHostFile(std::string("\\ResidentFlash\\SendLog\\") + kArchive, "zip");
  EXPECT_EQ(cmd.HttpPostUpload("127.0.0.1", 9, "/r.jsp", "\\ResidentFlash\\SendLog", kArchive), 0);
  EXPECT_TRUE(Has(Log(), "HttpSendRequestEx Error[")) << Log();
}

TEST_F(LogUploadTest, FtpStepsOverTakenNamesAndNeverLogsTheAccount) {
  LogReceiver ftp;
  ASSERT_EQ(StartFtp(&ftp, {"--existing", kArchive, "--existing", "26121910001234-567800-82711.tco"}), "");
  const std::string file = Pattern(70000);
  WriteHostFile(std::string("\\ResidentFlash\\SendLog\\") + kArchive, file);

  CCheckCmd cmd;
  EXPECT_EQ(cmd.FTPUpload("127.0.0.1", ftp.Port(), "logger", "s3cr3t-pw", "\\ResidentFlash\\SendLog", kArchive,
                          "/upload"),
            1)
      << Log();
  EXPECT_EQ(HostBytes(Rt("ftp/upload/26121910001234-567800-82712.tco")), file);
  std::vector<std::string> stored = ftp.RecordsWith("\"event\": \"stored\"");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(Has(stored[0], "\"path\": \"/upload/26121910001234-567800-82712.tco\"")) << stored[0];
  EXPECT_TRUE(Has(stored[0], "\"binary\": true")) << stored[0];
  // The taken names were not touched.
  EXPECT_EQ(HostBytes(Rt("ftp/upload/") + kArchive), "");

  EXPECT_EQ(cmd.FTPUpload("127.0.0.1", ftp.Port(), "logger", "wrong-pw", "\\ResidentFlash\\SendLog", kArchive,
                          "/upload"),
            0);
  EXPECT_EQ(cmd.FTPUpload("127.0.0.1", ftp.Port(), "logger", "s3cr3t-pw", "\\ResidentFlash\\SendLog", kArchive,
                          "/no-such-folder"),
            0);
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "<E> CCheckCmd::FTPUpload[")) << log;
  EXPECT_TRUE(Has(log, "InternetConnect Error[")) << log;
  EXPECT_TRUE(Has(log, "FtpSetCurrentDirectory Error[")) << log;
  EXPECT_FALSE(Has(log, "s3cr3t")) << log;
  EXPECT_FALSE(Has(log, "wrong-pw")) << log;
  EXPECT_FALSE(Has(log, "logger")) << log;
}

TEST_F(LogUploadTest, FtpRefusedUploadIsAFailure) {
  LogReceiver ftp;
  ASSERT_EQ(StartFtp(&ftp, {"--fail", "stor"}), "");
  WriteHostFile(std::string("\\ResidentFlash\\SendLog\\") + kArchive, "zip");
  CCheckCmd cmd;
  EXPECT_EQ(cmd.FTPUpload("127.0.0.1", ftp.Port(), "logger", "s3cr3t-pw", "\\ResidentFlash\\SendLog", kArchive,
                          "/upload"),
            0);
  EXPECT_TRUE(Has(Log(), "FtpPutFile Error[")) << Log();
  EXPECT_EQ(ftp.RecordsWith("\"event\": \"stored\"").size(), 0u);
}

TEST_F(LogUploadTest, CardErrorLogsGoOneByOneAndAreDeletedWhateverTheSendGave) {
  LogReceiver http;
  ASSERT_EQ(StartHttp(&http, {"--fail", "status-500", "--fail-count", "1"}), "");
  WriteHostFile("\\ResidentFlash\\errorlog\\a.crd", "card error a");
  WriteHostFile("\\ResidentFlash\\errorlog\\b.crd", "card error b");
  WriteHostFile("\\ResidentFlash\\errorlog\\c.txt", "not a card log");
  MakeHostDir("\\ResidentFlash\\errorlog\\d.crd");

  CCheckCmd cmd;
  const std::string order = "#CMD#$ULOG$HTTP$127.0.0.1$" + std::to_string(http.Port()) + "$/card.jsp";
  ASSERT_EQ(cmd.ParseCommand(order.c_str(), static_cast<int>(order.size()), 0), 1);
  cmd.SendCardErrorLog();

  std::vector<std::string> rec = http.Records();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_TRUE(Has(rec[0] + rec[1], "\"file_name\": \"a.crd\"")) << rec[0];
  EXPECT_TRUE(Has(rec[0] + rec[1], "\"file_name\": \"b.crd\"")) << rec[1];
  EXPECT_TRUE(Has(rec[0], "\"path\": \"/card.jsp\"")) << rec[0];
  EXPECT_FALSE(HostExists("\\ResidentFlash\\errorlog\\a.crd"));
  EXPECT_FALSE(HostExists("\\ResidentFlash\\errorlog\\b.crd"));
  EXPECT_TRUE(HostExists("\\ResidentFlash\\errorlog\\c.txt"));
  EXPECT_TRUE(HostExists("\\ResidentFlash\\errorlog\\d.crd"));
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "전송결과[실패] 로그삭제결과[성공]")) << log;
  EXPECT_TRUE(Has(log, "전송결과[성공] 로그삭제결과[성공]")) << log;
}

// The main dialog's part of a pass, played by the test: the link is up (or not), and the
// dispatch-link upload is the call data's.
class TestHost : public ILogJobHost {
 public:
  explicit TestHost(CCallData* pData, int bLinkUp = 1) : data_(pData), linkUp_(bLinkUp) {}
  void RequestModemLogs() override { calls_ += "modem;"; }
  int WaitLogLink() override {
    calls_ += "wait;";
    return linkUp_;
  }
  void ReleaseLogLink() override { calls_ += "release;"; }
  int ReqLog(const char* pszFileName) override {
    calls_ += std::string("reqlog ") + pszFileName + ";";
    return data_->ReqLog(pszFileName);
  }
  std::string calls_;

 private:
  CCallData* data_;
  int linkUp_;
};

class LogPassTest : public LogUploadTest {
 protected:
  void SetUp() override {
    LogUploadTest::SetUp();
    ASSERT_EQ(StartFtp(&ftp_), "");
    ASSERT_EQ(StartHttp(&http_), "");
    // The order names the receivers by host name and their usual ports; the device's map sends
    // them to this test's loopback ports.
    UsePlatformIni("endpoint.logs.velkaris.test = 127.0.0.1\n"
                   "endpoint.logs.velkaris.test.port.21 = " + std::to_string(ftp_.Port()) + "\n"
                   "endpoint.logs.velkaris.test.port.4207 = " + std::to_string(http_.Port()) + "\n");
    LogLineByLine();
    WriteHostFile("\\ResidentFlash\\Log\\velkaris-2026121909.log", "program log of nine o'clock");
    WriteHostFile("\\SDMMC\\Card\\Log\\card-2026121908.log", "card log");
    WriteHostFile("\\SDMMC\\old.log", "stale modem log");
    data_ = std::make_unique<CCallData>();
    data_->SetModemPhoneNum("01012345678", 11);
    cmd_.SetPhoneNumber("01012345678");
  }
  void TearDown() override {
    data_.reset();
    LogUploadTest::TearDown();
  }
  void Order(const std::string& text, int bLogUpload = 1) {
    ASSERT_EQ(cmd_.ParseCommand(text.c_str(), static_cast<int>(text.size()), bLogUpload), 1);
  }

  LogReceiver ftp_, http_;
  std::unique_ptr<CCallData> data_;
  CCheckCmd cmd_;
};

TEST_F(LogPassTest, AnFtpOrderPutsTheArchiveOnTheServer) {
  Order("#CMD#$ULOG$FTP$logs.velkaris.test$21$logger$s3cr3t-pw$/upload");
  TestHost host(data_.get());
  EXPECT_EQ(cmd_.RunLogJob(&host), 1);
  EXPECT_EQ(host.calls_, "modem;wait;release;");
  EXPECT_EQ(cmd_.GetMode(), 0);
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog"));
  EXPECT_FALSE(HostExists("\\SDMMC\\old.log"));

  bool ok = false;
  const std::string listing = velk::test::ListZip(Rt("ftp/upload/") + kArchive, &ok);
  ASSERT_TRUE(ok) << listing << Log();
  EXPECT_TRUE(Has(listing, "\\velkaris-2026121909.log 8 27\n")) << listing;
  EXPECT_TRUE(Has(listing, "\\card-2026121908.log 8 8\n")) << listing;
  EXPECT_FALSE(Has(listing, "old.log")) << listing;
  const std::string log = Log();
  EXPECT_FALSE(Has(log, "s3cr3t")) << log;
  EXPECT_FALSE(Has(log, "logger")) << log;
}

TEST_F(LogPassTest, AnHttpOrderPostsTheArchive) {
  Order("#CMD#$ULOG$HTTP$logs.velkaris.test$4207$/tebrolix/receive.jsp");
  TestHost host(data_.get());
  EXPECT_EQ(cmd_.RunLogJob(&host), 1);
  std::vector<std::string> rec = http_.Records();
  ASSERT_EQ(rec.size(), 1u) << Log();
  EXPECT_TRUE(Has(rec[0], "\"ok\": true")) << rec[0];
  EXPECT_TRUE(Has(rec[0], std::string("\"file_name\": \"") + kArchive + "\"")) << rec[0];
  bool ok = false;
  const std::string listing = velk::test::ListZip(Rt("store/1-") + kArchive, &ok);
  ASSERT_TRUE(ok) << listing;
  EXPECT_TRUE(Has(listing, "\\velkaris-2026121909.log 8 27\n")) << listing;
  EXPECT_EQ(cmd_.GetMode(), 0);
}

TEST_F(LogPassTest, AnyOtherUlogGoesThroughTheDispatchLink) {
  velk::test::SimHarness dispatch("20261219100000");
  ASSERT_TRUE(dispatch.Start()) << dispatch.Error();
  CDispatchServer::SetAddress("127.0.0.1", dispatch.Port());
  Order("#CMD#$ULOG$Ftp$logs.velkaris.test$21$logger$s3cr3t-pw$/upload");
  TestHost host(data_.get());
  EXPECT_EQ(cmd_.RunLogJob(&host), 1);
  EXPECT_EQ(host.calls_, std::string("modem;wait;reqlog ") + kArchive + ";release;");

  std::vector<velk::sim::RequestRecord> records = dispatch.Records();
  ASSERT_GE(records.size(), 1u) << Log();
  std::string sent;
  for (size_t i = 0; i < records.size(); i++) {
    const velk::sim::RequestRecord& r = records[i];
    ASSERT_TRUE(r.tacho.has_value()) << i;
    EXPECT_EQ(r.header.type, 6);
    EXPECT_EQ(r.header.phone, "01012345678");
    EXPECT_EQ(r.tacho->company, "QRB_LOG000");
    EXPECT_EQ(r.tacho->fileName, kArchive);
    EXPECT_EQ(r.tacho->chunk, i + 1);
    EXPECT_EQ(r.connection, records[0].connection);
    sent += r.raw.substr(151);
  }
  bool ok = false;
  std::string archive = HostPath("\\archive.tco");
  { std::ofstream(archive, std::ios::binary) << sent; }
  EXPECT_EQ(records[0].tacho->fileSize, sent.size());
  const std::string listing = velk::test::ListZip(archive, &ok);
  ASSERT_TRUE(ok) << listing;
  EXPECT_TRUE(Has(listing, "\\velkaris-2026121909.log 8 27\n")) << listing;
  EXPECT_FALSE(Has(Log(), "s3cr3t")) << Log();
  EXPECT_EQ(ftp_.RecordsWith("stored").size(), 0u);
}

TEST_F(LogPassTest, WithoutTheLinkNothingIsSentAndTheJobStillEnds) {
  Order("#CMD#$ULOG$HTTP$logs.velkaris.test$4207$/tebrolix/receive.jsp");
  TestHost host(data_.get(), 0);
  EXPECT_EQ(cmd_.RunLogJob(&host), 1);
  EXPECT_EQ(host.calls_, "modem;wait;release;");
  EXPECT_EQ(http_.Records().size(), 0u);
  EXPECT_EQ(cmd_.GetMode(), 0);
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog"));
  EXPECT_TRUE(Has(Log(), "[로그전송] Data 통신 연결 실패")) << Log();
  EXPECT_EQ(cmd_.RunLogJob(&host), 0);  // nothing pending any more
}

TEST_F(LogPassTest, TheCardOnlyJobSendsTheErrorLogsAndEndsToo) {
  WriteHostFile("\\ResidentFlash\\errorlog\\e.crd", "card error");
  Order("#CMD#$ULOG$HTTP$logs.velkaris.test$4207$/tebrolix/receive.jsp", 0);
  TestHost host(data_.get());
  EXPECT_EQ(cmd_.RunLogJob(&host), 1);
  EXPECT_EQ(host.calls_, "wait;release;");
  std::vector<std::string> rec = http_.Records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_TRUE(Has(rec[0], "\"file_name\": \"e.crd\"")) << rec[0];
  EXPECT_EQ(cmd_.GetMode(), 0);
  EXPECT_EQ(cmd_.IsLogUpload(), 0);
  // A new order is taken at once.
  Order("#CMD#$ULOG");
}

}  // namespace
