// velk-voice as a terminal meets it: replies spelled from the published layouts, the speech it
// decodes, its records and its faults, over a hand-written client.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WireClient.h"
#include "voice/VoiceServer.h"

namespace {

using velk::sim::VoicePlace;
using velk::sim::VoiceServer;
using velk::simtest::TcpClient;

const std::string kInfo = std::string("0026" "0001" "01012345678") + std::string(4, '\0') + "1Y11000";

class VoiceServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<VoiceServer>();
    ASSERT_TRUE(server_->Start()) << server_->Error();
    ASSERT_TRUE(client_.Connect(server_->Port()));
  }
  std::string Reply(const std::string& request) {
    EXPECT_TRUE(client_.Send(request));
    std::string len = client_.Read(4);
    if (len.size() < 4 || len.find_first_not_of("0123456789") != std::string::npos) return len;
    return len + client_.Read(std::stoul(len));
  }
  std::unique_ptr<VoiceServer> server_;
  TcpClient client_;
};

TEST_F(VoiceServerTest, AnswersEachMessageAsTheTablesSay) {
  server_->SetPlaces({{"ID000000001", 4571208, 1352394, "AB"}, {"X", 12, 3456789, ""}});
  EXPECT_EQ(Reply(kInfo), "0006" "100101");
  EXPECT_EQ(Reply(std::string("0006" "0002" "1") + '\x21'), "0006" "100201");
  EXPECT_EQ(Reply(std::string("0007" "0002" "0") + "\x43\x65"), "0006" "100201");
  EXPECT_EQ(Reply("00040013"), "0072" "101301" "002" "002" "OK"
                               "ID000000001" "4571208" "1352394" "002" "AB"
                               "X          " "0000012" "3456789" "000");
  ASSERT_TRUE(server_->WaitForRecords(4, std::chrono::seconds(2)));
  auto r = server_->Records();
  EXPECT_EQ(r[0].code, "0001");
  EXPECT_EQ(r[0].phone, "01012345678");
  EXPECT_EQ(r[0].cityFlag, 'Y');
  EXPECT_EQ(r[0].city, "11000");
  EXPECT_EQ(r[1].more, '1');
  EXPECT_EQ(r[2].more, '0');
  EXPECT_EQ(r[2].dataBytes, 2u);
  // Three bytes of codes are six samples.
  EXPECT_EQ(server_->LastHeard().size(), 6u);
  EXPECT_EQ(server_->SpeechCount(), 1u);
}

TEST_F(VoiceServerTest, FaultsSpoilTheirReply) {
  EXPECT_EQ(server_->Execute("fault 1 result 3"), "ok");
  EXPECT_EQ(server_->Execute("fault 13 lie"), "ok");
  EXPECT_EQ(server_->Execute("places 1"), "ok");  // 서울특별시청: 41 bytes of address
  EXPECT_EQ(Reply(kInfo), "0006" "100103");
  std::string lie = Reply("00040013");
  EXPECT_EQ(lie.substr(0, 16), "0083" "101301" "999" "001");
  EXPECT_EQ(server_->Execute("fault 13 close-mid-reply 6"), "ok");
  EXPECT_TRUE(client_.Send("00040013"));
  EXPECT_EQ(client_.ReadToEnd(), "0083" "10");
  EXPECT_EQ(server_->Execute("fault any jump"), "error no fault jump");
  EXPECT_EQ(server_->Execute("fault 7 stall"), "error no message code 7 (1, 2, 13 or any)");
}

TEST_F(VoiceServerTest, StallHoldsTheReplyAndMalformedMessagesCloseTheConnection) {
  server_->QueueFault(velk::sim::kAnyVoiceCode, {velk::sim::VoiceFaultKind::kStall, 0});
  EXPECT_TRUE(client_.Send(kInfo));
  EXPECT_TRUE(client_.SilentFor(300));
  client_.Close();
  TcpClient other;
  ASSERT_TRUE(other.Connect(server_->Port()));
  EXPECT_TRUE(other.Send("0005" "0001" "1"));
  EXPECT_TRUE(other.ClosedWithin(2000));
  ASSERT_TRUE(server_->WaitForRecords(2, std::chrono::seconds(2)));
  EXPECT_NE(server_->Records()[1].error, "");
}

}  // namespace
