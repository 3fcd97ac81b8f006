// The remote maintenance order and the log job's local half: the order grammar, the folder
// orders, the masked log line, the id groups, collecting and pruning the logs, the archive.
#include <gtest/gtest.h>

#include <string>

#include "CCheckCmd.h"
#include "LogJobSupport.h"

namespace {

using velk::test::Has;
using velk::test::LogJobTest;

struct OrderCase {
  const char* name;
  const char* text;
  int expectReturn;
  int expectMode;
  const char* host;
  int port;
  const char* path;
  const char* user;
  const char* password;
  const char* folder;
};

const OrderCase kOrders[] = {
    {"http", "#CMD#$ULOG$HTTP$logs.example$8080$/up.jsp", 1, 2, "logs.example", 8080, "/up.jsp", "", "", ""},
    {"http_lower", "#CMD#$ulog$http$h$80$/p", 1, 2, "h", 80, "/p", "", "", ""},
    {"ftp", "#CMD#$ULOG$FTP$ftp.example$21$user$pw$/upload", 1, 1, "ftp.example", 21, "", "user", "pw", "/upload"},
    {"ftp_lower", "#CMD#$ulog$ftp$h$2121$u$p$f", 1, 1, "h", 2121, "", "u", "p", "f"},
    {"ftp_without_folder", "#CMD#$ULOG$FTP$h$21$user$pw", 1, 3, "", 0, "", "", "", ""},
    {"http_mixed_case", "#CMD#$ULOG$Http$h$8080$/up.jsp", 1, 3, "", 0, "", "", "", ""},
    {"http_without_path", "#CMD#$ULOG$HTTP$h$8080", 1, 3, "", 0, "", "", "", ""},
    {"http_empty_host", "#CMD#$ULOG$HTTP$$8080$/up.jsp", 1, 3, "", 0, "", "", "", ""},
    {"bare_ulog", "#CMD#$ULOG", 1, 3, "", 0, "", "", "", ""},
    {"verb_mixed_case", "#CMD#$Ulog$HTTP$h$8080$/up.jsp", 0, 0, "", 0, "", "", "", ""},
    {"other_verb", "#CMD#$REBOOT$now", 0, 0, "", 0, "", "", "", ""},
    {"no_fields", "#CMD#", 0, 0, "", 0, "", "", "", ""},
    {"port_not_a_number", "#CMD#$ULOG$HTTP$h$abc$/p", 1, 2, "h", 0, "/p", "", "", ""},
};

class CheckCmdOrderTest : public LogJobTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CheckCmdOrderTest, FieldsGiveTheJob) {
  const OrderCase& c = GetParam();
  CCheckCmd cmd;
  EXPECT_EQ(cmd.ParseCommand(c.text, static_cast<int>(strlen(c.text)), 1), c.expectReturn);
  EXPECT_EQ(cmd.GetMode(), c.expectMode);
  EXPECT_STREQ(cmd.GetHost(), c.host);
  EXPECT_EQ(cmd.GetPort(), c.port);
  EXPECT_STREQ(cmd.GetHttpPath(), c.path);
  EXPECT_STREQ(cmd.GetFtpUser(), c.user);
  EXPECT_STREQ(cmd.GetFtpPassword(), c.password);
  EXPECT_STREQ(cmd.GetFtpFolder(), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Orders, CheckCmdOrderTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST_F(LogJobTest, APendingJobKeepsItsOrderAndOnlyTheFlagFollows) {
  CCheckCmd cmd;
  EXPECT_EQ(cmd.IsLogUpload(), 1);
  const std::string first = "#CMD#$ULOG$HTTP$a.example$8080$/up.jsp";
  ASSERT_EQ(cmd.ParseCommand(first.c_str(), static_cast<int>(first.size()), 0), 1);
  EXPECT_EQ(cmd.IsLogUpload(), 0);
  const std::string second = "#CMD#$ULOG$FTP$b.example$21$u$p$/f";
  EXPECT_EQ(cmd.ParseCommand(second.c_str(), static_cast<int>(second.size()), 1), 0);
  EXPECT_EQ(cmd.IsLogUpload(), 1);
  EXPECT_EQ(cmd.GetMode(), 2);
  EXPECT_STREQ(cmd.GetHost(), "a.example");
  EXPECT_EQ(cmd.GetPort(), 8080);
  EXPECT_STREQ(cmd.GetFtpUser(), "");

  // The given length bounds the text: bytes behind it are not part of the order.
  cmd.Cleanup();
  EXPECT_EQ(cmd.GetMode(), 0);
  EXPECT_EQ(cmd.IsLogUpload(), 1);
  EXPECT_STREQ(cmd.GetHost(), "");
  const std::string cut = "#CMD#$ULOG$HTTP$c.example$81$/x.jspGARBAGE";
  ASSERT_EQ(cmd.ParseCommand(cut.c_str(), static_cast<int>(cut.size()) - 7, 1), 1);
  EXPECT_STREQ(cmd.GetHttpPath(), "/x.jsp");
}

TEST_F(LogJobTest, FolderOrdersActAtOnceInsideTheVolumesOnly) {
  CCheckCmd cmd;
  MakeHostDir("\\SDMMC");
  const std::string mk = "#CMD#$MKDIR$\\SDMMC\\Fresh";
  EXPECT_EQ(cmd.ParseCommand(mk.c_str(), static_cast<int>(mk.size()), 1), 0);
  EXPECT_TRUE(HostExists("\\SDMMC\\Fresh"));
  EXPECT_EQ(cmd.GetMode(), 0);

  WriteHostFile("\\SDMMC\\Fresh\\a.txt", "x");
  const std::string rm = "#CMD#$rmdir$\\SDMMC\\Fresh";
  EXPECT_EQ(cmd.ParseCommand(rm.c_str(), static_cast<int>(rm.size()), 1), 0);
  EXPECT_FALSE(HostExists("\\SDMMC\\Fresh"));

  // Mixed case is not a verb; a path that climbs or is not a device path is refused.
  const std::string mixed = "#CMD#$Mkdir$\\SDMMC\\Mixed";
  cmd.ParseCommand(mixed.c_str(), static_cast<int>(mixed.size()), 1);
  EXPECT_FALSE(HostExists("\\SDMMC\\Mixed"));
  MakeHostDir("\\ResidentFlash\\Velkaris\\Keep");
  WriteHostFile("\\ResidentFlash\\Velkaris\\Keep\\state.dat", "s");
  for (const char* path : {"\\SDMMC\\..\\ResidentFlash\\Velkaris\\Keep", "/SDMMC/../ResidentFlash/Velkaris/Keep",
                           "ResidentFlash\\Velkaris\\Keep", ""}) {
    const std::string order = std::string("#CMD#$RMDIR$") + path;
    cmd.ParseCommand(order.c_str(), static_cast<int>(order.size()), 1);
    EXPECT_TRUE(HostExists("\\ResidentFlash\\Velkaris\\Keep\\state.dat")) << path;
  }
  EXPECT_TRUE(Has(Log(), "<E> CCheckCmd::ParseCommand[")) << Log();
}

struct MaskCase {
  const char* name;
  const char* order;
  const char* masked;
};

const MaskCase kMasks[] = {
    {"ftp_account", "#CMD#$ULOG$FTP$h$21$logger$s3cr3t$/up", "#CMD#$ULOG$FTP$h$21$****$****$/up"},
    {"ftp_mixed_case", "#CMD#$ULOG$Ftp$h$21$logger$s3cr3t", "#CMD#$ULOG$Ftp$h$21$****$****"},
    {"http_plain", "#CMD#$ULOG$HTTP$h$4207$/tebrolix/receive.jsp", "#CMD#$ULOG$HTTP$h$4207$/tebrolix/receive.jsp"},
    {"http_query_password", "#CMD#$ULOG$HTTP$h$80$/r.jsp?id=7&pw=s3cr3t&passwd=x",
     "#CMD#$ULOG$HTTP$h$80$/r.jsp?id=7&pw=****&passwd=****"},
    {"http_host_account", "#CMD#$ULOG$HTTP$logger:s3cr3t@h$80$/r.jsp", "#CMD#$ULOG$HTTP$****@h$80$/r.jsp"},
    {"folder_order", "#CMD#$MKDIR$\\SDMMC\\x", "#CMD#$MKDIR$\\SDMMC\\x"},
};

class CheckCmdMaskTest : public LogJobTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(CheckCmdMaskTest, TheLoggedOrderHidesTheAccount) {
  const MaskCase& c = GetParam();
  char out[512];
  CCheckCmd::MaskCommand(c.order, static_cast<int>(strlen(c.order)), out, sizeof out);
  EXPECT_STREQ(out, c.masked);

  CCheckCmd cmd;
  cmd.ParseCommand(c.order, static_cast<int>(strlen(c.order)), 1);
  const std::string log = Log();
  EXPECT_TRUE(Has(log, c.masked)) << log;
  EXPECT_FALSE(Has(log, "s3cr3t")) << log;
  EXPECT_FALSE(Has(log, "logger")) << log;
}

INSTANTIATE_TEST_SUITE_P(Masks, CheckCmdMaskTest, ::testing::ValuesIn(kMasks),
                         [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

TEST_F(LogJobTest, WithoutTheIdGroupsNoArchiveIsMade) {
  const std::string order = "#CMD#$ULOG$HTTP$h$80$/p";
  for (const char* phone : {"0101234567", "010-12x45678", ""}) {
    CCheckCmd cmd;
    cmd.SetPhoneNumber(phone);
    ASSERT_EQ(cmd.ParseCommand(order.c_str(), static_cast<int>(order.size()), 1), 1);
    EXPECT_EQ(cmd.CompressLog(), 0) << phone;
    EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog")) << phone;
  }
  EXPECT_TRUE(Has(Log(), "<E> CCheckCmd::CompressLog[")) << Log();
  EXPECT_TRUE(Has(Log(), "리턴[2][][]")) << Log();

  // No job pending: refused too, with the groups in the line.
  CCheckCmd idle;
  idle.SetPhoneNumber("01012345678");
  EXPECT_EQ(idle.CompressLog(), 0);
  EXPECT_TRUE(Has(Log(), "리턴[0][1234][5678]")) << Log();
}

// Ten hourly logs of today (600 KB each, 6,000 KB in all), an undated file and one dated
// tomorrow. 10:00 is now; the first passes delete the undated and the future file, then the walk
// deletes hour by hour from 00 until the folder holds at most 4,999 KB.
TEST_F(LogJobTest, CollectLogPrunesHourByHourToTheLimit) {
  const std::string kb600(600 * 1024, 'L');
  for (int h = 0; h < 10; h++) {
    char name[64];
    snprintf(name, sizeof name, "\\ResidentFlash\\Log\\velkaris-20261219%02d.log", h);
    WriteHostFile(name, kb600);
  }
  WriteHostFile("\\ResidentFlash\\Log\\notes.txt", "undated");
  WriteHostFile("\\SDMMC\\Card\\Log\\card-2026122009.log", "tomorrow");
  WriteHostFile("\\SDMMC\\Card\\Log\\card-2026121909.log", "card");

  CCheckCmd cmd;
  cmd.CollectLog();
  for (int h = 0; h < 10; h++) {
    char name[64];
    snprintf(name, sizeof name, "\\ResidentFlash\\SendLog\\velkaris-20261219%02d.log", h);
    EXPECT_EQ(HostExists(name), h >= 2) << name;
  }
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog\\notes.txt"));
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog\\card-2026122009.log"));
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\SendLog\\card-2026121909.log"), "card");
  // The sources stay.
  EXPECT_TRUE(HostExists("\\ResidentFlash\\Log\\velkaris-2026121900.log"));
}

TEST_F(LogJobTest, CollectLogEndsWhenWhatIsLeftCannotBeDeleted) {
  WriteHostFile("\\ResidentFlash\\SendLog\\stuck.bin", std::string(5200 * 1024, 'S'));
  HANDLE hHeld = CreateFileW(u"\\ResidentFlash\\SendLog\\stuck.bin", GENERIC_READ, 0, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
  CCheckCmd cmd;
  cmd.CollectLog();  // returns: the walk stops once its cut-off has passed the present
  CloseHandle(hHeld);
  EXPECT_TRUE(HostExists("\\ResidentFlash\\SendLog\\stuck.bin"));
  EXPECT_TRUE(Has(Log(), "<E> CCheckCmd::CollectLog[")) << Log();
}

TEST_F(LogJobTest, TheArchiveIsNamedByTimeAndPhoneAndHoldsTheLogsAndTheSdCardLogs) {
  WriteHostFile("\\ResidentFlash\\Log\\velkaris-2026121909.log", "program log");
  WriteHostFile("\\SDMMC\\Card\\Log\\card-2026121908.log", "card log");
  WriteHostFile("\\SDMMC\\modem.log", "modem log");
  WriteHostFile("\\SDMMC\\keep.txt", "not a log");

  CCheckCmd cmd;
  cmd.SetPhoneNumber("01012345678");
  cmd.SetPhoneNumber("01099998888");  // the first number stays
  const std::string order = "#CMD#$ULOG";
  ASSERT_EQ(cmd.ParseCommand(order.c_str(), static_cast<int>(order.size()), 1), 1);
  ASSERT_EQ(cmd.CompressLog(), 1) << Log();
  EXPECT_STREQ(cmd.GetArchiveName(), "26121910001234-567800-8271.tco");
  EXPECT_STREQ(cmd.UploadLog(), "26121910001234-567800-8271.tco");
  EXPECT_TRUE(Has(Log(), "<I> CZipper::ZipFolder 성공[\\ResidentFlash\\SendLog\\26121910001234-567800-8271.tco]"))
      << Log();

  bool ok = false;
  const std::string listing = velk::test::ListZip(HostPath("\\ResidentFlash\\SendLog\\26121910001234-567800-8271.tco"), &ok);
  ASSERT_TRUE(ok) << listing;
  EXPECT_TRUE(Has(listing, "\\velkaris-2026121909.log 8 11\n")) << listing;
  EXPECT_TRUE(Has(listing, "\\card-2026121908.log 8 8\n")) << listing;
  EXPECT_TRUE(Has(listing, "\\SystemLog\\ 8 0\n")) << listing;
  EXPECT_TRUE(Has(listing, "\\SystemLog\\modem.log 8 9\n")) << listing;
  EXPECT_FALSE(Has(listing, "keep.txt")) << listing;
  EXPECT_FALSE(Has(listing, ".tco")) << listing;
  EXPECT_TRUE(Has(listing, "testzip None")) << listing;

  cmd.Cleanup();
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SendLog"));
  EXPECT_EQ(cmd.GetMode(), 0);
  EXPECT_EQ(cmd.UploadLog(), nullptr);
}

TEST_F(LogJobTest, TheModemLogsGoEvenWhenTheProgramLogFoldersAreEmpty) {
  // Logging off: the program's log folder stays empty.
  DeleteFileW(u"\\ResidentFlash\\Velkaris\\LogMsg");
  RemoveDirectoryW(u"\\ResidentFlash\\Log");
  WriteHostFile("\\SDMMC\\modem.log", "modem log");
  CCheckCmd cmd;
  cmd.SetPhoneNumber("01012345678");
  const std::string order = "#CMD#$ULOG";
  cmd.ParseCommand(order.c_str(), static_cast<int>(order.size()), 1);
  ASSERT_EQ(cmd.CompressLog(), 1);
  bool ok = false;
  const std::string listing = velk::test::ListZip(HostPath("\\ResidentFlash\\SendLog\\26121910001234-567800-8271.tco"), &ok);
  ASSERT_TRUE(ok) << listing;
  EXPECT_TRUE(Has(listing, "\\SystemLog\\modem.log 8 9\n")) << listing;
}

}  // namespace
