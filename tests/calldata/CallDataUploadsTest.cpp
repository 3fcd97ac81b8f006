// The log archive through the dispatch link, against the simulated dispatch server: the chunks
// as the server received them, a wrong echo that ends the file, and the files with nothing to send.
#include <gtest/gtest.h>

#include <string>

#include "CDispatchServer.h"
#include "CallDataFixture.h"
#include "SimHarness.h"

namespace {

using velk::test::CallDataFixture;

class CallDataUploadsTest : public CallDataFixture {
 protected:
  void SetUp() override {
    CallDataFixture::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Error();
    Connect();
  }
  // After the object is made: it sets the server from the settings.
  void Connect() {
    Data();
    CDispatchServer::SetAddress("127.0.0.1", server_.Port());
  }
  velk::test::SimHarness server_{"20261219100000"};
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 13 + 5);
  return s;
}

TEST_F(CallDataUploadsTest, ALogArchiveGoesInChunksOf4000OnOneConnection) {
  const std::string file = Pattern(8001);
  WriteHostFile("\\ResidentFlash\\SendLog\\26121910001234-567800-8271.tco", file);
  Data().SetModemPhoneNum("01012345678", 11);
  EXPECT_EQ(Data().ReqLog("26121910001234-567800-8271.tco"), 1) << Log();

  auto records = server_.Records();
  ASSERT_EQ(records.size(), 3u) << Log();
  const unsigned kLengths[] = {4000, 4000, 1};
  std::string data;
  for (size_t i = 0; i < 3; i++) {
    const auto& r = records[i];
    ASSERT_TRUE(r.tacho.has_value()) << i;
    EXPECT_EQ(r.header.type, 6) << i;
    EXPECT_EQ(r.header.subType, 0) << i;
    EXPECT_EQ(r.header.total, 151 + kLengths[i]) << i;
    EXPECT_EQ(r.header.phone, "01012345678") << i;
    EXPECT_EQ(r.tacho->company, "QRB_LOG000") << i;
    EXPECT_EQ(r.tacho->fileName, "26121910001234-567800-8271.tco") << i;
    EXPECT_EQ(r.tacho->fileSize, 8001u) << i;
    EXPECT_EQ(r.tacho->chunk, i + 1) << i;
    EXPECT_EQ(r.tacho->dataLength, kLengths[i]) << i;
    EXPECT_EQ(r.connection, records[0].connection) << i;
    EXPECT_TRUE(r.error.empty()) << r.error;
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
  server_.QueueFault(6, {velk::sim::FaultKind::kCorruptEcho, 0});
  EXPECT_EQ(Data().ReqLog("a.tco"), 0);
  EXPECT_EQ(server_.Records().size(), 1u);
}

TEST_F(CallDataUploadsTest, NothingToSendIsDoneAndNoNumberIsNoRequest) {
  Data().SetModemPhoneNum("01012345678", 11);
  EXPECT_EQ(Data().ReqLog("missing.tco"), 1);
  WriteHostFile("\\ResidentFlash\\SendLog\\empty.tco", "");
  EXPECT_EQ(Data().ReqLog("empty.tco"), 1);
  EXPECT_EQ(server_.Records().size(), 0u);

  Restart();
  Connect();
  WriteHostFile("\\ResidentFlash\\SendLog\\a.tco", "abc");
  EXPECT_EQ(Data().ReqLog("a.tco"), 0);
  EXPECT_EQ(server_.Records().size(), 0u);
}

}  // namespace
