// A place list in a dispatch reply reaches the voice search's places: the call-data object's
// track-report message hands it to the sink it was given, and the list's own rules decide what
// is kept and written to "VoiceResult.dat".
#include <gtest/gtest.h>

#include <string>

#include "CCallData.h"
#include "CDispatchServer.h"
#include "CVoiceData.h"
#include "NetTestSupport.h"
#include "SimHarness.h"

namespace {

using velk::test::Bytes;

class DispatchPlacesTest : public velk::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Velkaris");
    server_.reset(new velk::test::SimHarness("20240305100000"));
    ASSERT_TRUE(server_->Start()) << server_->Error();
  }
  void TearDown() override {
    server_->Stop();
    NetTest::TearDown();
  }
  std::unique_ptr<velk::test::SimHarness> server_;
};

TEST_F(DispatchPlacesTest, TrackReplyPlacesBecomeTheVoiceResults) {
  velk::sim::Notice notice;
  notice.date = "20240305093000";
  notice.text = "안내";
  // The last place ends where the list ends: the list's rule leaves it out.
  notice.places = {{"서울역", 4521600, 1351800}, {"시청", 4571208, 1352394}, {"AB", 1, 2}};
  server_->SetNotice(notice);

  CVoiceData voice;
  voice.LoadVoiceResult(_T("\\ResidentFlash\\Velkaris"), _T("VoiceResult.dat"));
  CCallData callData;  // takes the dispatch address of the settings: the server's is set after it
  CDispatchServer::SetAddress("127.0.0.1", server_->Port());
  callData.SetPoiSink(&voice);
  CCall_Packet_SendGps& track = callData.GetSendGpsPacket();
  track.GetGpsHeader().SetPhoneNumber("01012345678", 11);
  const std::string block = Bytes("65 e6 6b 50  00 3f a1 20  00 13 d6 20  02  00 02  01 ff  02 fe");
  track.SetGpsBlock(reinterpret_cast<const BYTE*>(block.data()), 19);
  ASSERT_EQ(track.Connect(), 1);
  EXPECT_EQ(track.RequestSendGps(nullptr), 0x1F0000);
  track.DisConnect();
  EXPECT_EQ(track.GetPoiCount(), 1) << "the sink's answer: places were taken";

  ASSERT_EQ(voice.GetPoiCount(), 2);
  CPoiRecord p;
  voice.GetPoi(&p, 1);
  EXPECT_EQ(p.GetLongitude(), 4571208);
  EXPECT_EQ(p.GetLatitude(), 1352394);
  EXPECT_STREQ(p.GetAddress(), "시청");
  auto record = [](const std::string& head, const std::string& text) {
    std::string r = std::string(11, '\0') + head + text;
    r.resize(1028, '\0');
    return r;
  };
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VoiceResult.dat"),
            record(std::string("4521600" "1351800" "6\0\0", 17), "서울역") +
                record(std::string("4571208" "1352394" "4\0\0", 17), "시청"));
}

}  // namespace
