// The default simulated device as the program finds it: the paths the program reads, the version
// texts its readers make of the files, the registry values, the settings, and the scripts that
// start the sibling programs.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CSettings.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

// Builds a device folder with the device tool for each test, then checks it from two sides:
// through the platform's Windows-style calls, as the program would look, and as plain host files.
// The fixture also writes two small shell scripts next to the device root and has the tool wire
// them in as the sibling and the main program, so that starting either leaves a trace in a text
// file. The version test cuts its fields out at fixed offsets and accepts only printable
// characters without blanks. The GPS and microphone tests first check the recorded data itself,
// then play it through the simulated device and compare the two.
extern char** environ;

namespace {

// Runs args[0] as a path, without a PATH search, and waits for it to end. The strings are taken by
// value because argv points into their own buffers, which must stay alive and writable through the
// spawn. The result is -1 when the child cannot start or dies by a signal; a real exit code is 0
// to 255, so the two never mix.
int RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes a host path, not a device path. A file that cannot be opened gives an empty string, just
// as an empty file does.
std::string ReadFile(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The lines of a device file as fgets with `size` gives them (line ends kept).
std::vector<std::string> Lines(const char16_t* devicePath, int size, int most) {
  std::vector<std::string> out;
  FILE* f = _wfopen(devicePath, u"rb");
  if (!f) return out;
  // A line longer than size - 1 characters arrives in pieces, each counted as a line. The count is
  // tested before fgets, so nothing is read beyond `most` lines.
  std::vector<char> buf(size);
  while (static_cast<int>(out.size()) < most && fgets(buf.data(), size, f)) out.emplace_back(buf.data());
  fclose(f);
  return out;
}

// Changes ASCII letters only and keeps the length, so a position found in the result also holds in
// the original line.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII and garbles the Hangul paths;
// it is used for failure messages only.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

// An empty text fails, and so does a blank, a line end or a byte above 0x7e. The tests below rely
// on this to notice a field that was never filled or was cut too long.
bool PlainText(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

class DeviceFolderTest : public velk::test::DeviceTest {
 protected:
  // The base SetUp has to run first: it makes the root that tools_ is built from. An ASSERT that
  // fails here keeps googletest from running the test body.
  void SetUp() override {
    DeviceTest::SetUp();
    // Resolves to a folder beside the root, outside the device itself, and goes away with their
    // common parent in TearDown.
    tools_ = root_ + "/../tools";
    ::mkdir(tools_.c_str(), 0700);
    // The sibling simulator's stand-in notes its arguments; the program's waits for the three
    // roles that the start script starts before it, then notes its device root.
    Script("sibling", "#!/bin/sh\necho \"$@\" >> '" + tools_ + "/roles'\n");
    // The wait is bounded: 100 rounds of 0.05 s, about five seconds, after which the root is noted
    // anyway. While the roles file does not exist, the comparison fails and the loop goes on.
    Script("program",
           "#!/bin/sh\nfor i in $(seq 100); do [ \"$(wc -l < '" + tools_ +
               "/roles' 2>/dev/null)\" -ge 3 ] && break; sleep 0.05; done\necho \"$VELK_ROOT\" > '" + tools_ +
               "/program'\n");
    ASSERT_EQ(RunTool({VELK_DEVICE_EXE, "create", root_, "--sibling", tools_ + "/sibling", "--program", tools_ + "/program",
                   "--force"}),
              0);
  }
  // The temporary stream closes at the end of its statement, so the script is complete and no
  // longer open for writing when it is made executable and started.
  void Script(const std::string& name, const std::string& text) {
    std::ofstream(tools_ + "/" + name) << text;
    ::chmod((tools_ + "/" + name).c_str(), 0755);
  }
  std::string tools_;
};

TEST_F(DeviceFolderTest, HoldsThePathsTheProgramReads) {
  struct Path {
    const char16_t* path;
    bool dir;
  };
  // The launcher.ini row uses other capitals than the host path read at the end of this test. The
  // platform lookup therefore has to find the file under either spelling, while HostPath takes the
  // name literally.
  const Path present[] = {
      {u"\\ResidentFlash\\Velkaris\\VelkModem.exe", false},
      {u"\\ResidentFlash\\Velkaris\\VelkMeter.exe", false},
      {u"\\ResidentFlash\\Velkaris\\VelkChecker.exe", false},
      {u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf", false},
      {u"\\ResidentFlash\\Velkaris\\LogMsg", false},
      {u"\\ResidentFlash\\Velkaris\\LogMsgRT", false},
      {u"\\ResidentFlash\\Log", true},
      {u"\\SDMMC", true},
      {u"\\ResidentFlash\\Programs\\version.ini", false},
      {u"\\ResidentFlash\\Velkaris\\Launcher\\version.ini", false},
      {u"\\ResidentFlash\\Velkaris\\Card\\Card_Ver.ini", false},
      {u"\\ResidentFlash\\Velkaris\\VelkPPPd.ini", false},
      {u"\\SDMMC\\SKNavi\\SKNavi.ini", false},
      {u"\\Residentflash\\programs\\launcher.ini", false},
      {u"\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db", false},
      {u"\\SDMMC\\SKNavi\\User", true},
      {u"\\ResidentFlash\\Velkaris\\image\\voicecall_main.jpg", false},
      {u"\\ResidentFlash\\Velkaris\\image\\VOL_NOR.bmp", false},
      {u"\\ResidentFlash\\Velkaris\\image\\call_setting_changeid_but_sel.jpg", false},
      {u"\\ResidentFlash\\Velkaris\\image\\help\\CALL\\HelpList_Call.txt", false},
      {u"\\ResidentFlash\\Velkaris\\image\\help\\AS\\AS-SEOUL.jpg", false},
      {u"\\ResidentFlash\\Velkaris\\image\\help\\내비게이션\\내비게이션-서울-01.jpg", false},
      {u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav", false},
      {u"\\ResidentFlash\\Velkaris\\sound\\call_58.wav", false},
      {u"\\ResidentFlash\\Velkaris\\sound\\call_84.wav", false},
  };
  for (const Path& p : present) {
    DWORD a = GetFileAttributesW(p.path);
    EXPECT_NE(a, INVALID_FILE_ATTRIBUTES) << Narrow(p.path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing path would also
    // pass for a directory.
    if (a != INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ((a & FILE_ATTRIBUTE_DIRECTORY) != 0, p.dir) << Narrow(p.path);
    }
  }
  // Each of these would change how the program starts: a factory setup, no call program, a staged
  // update, another navigation variant, a lock, debug output.
  const char16_t* absent[] = {
      u"\\ResidentFlash\\DeviceConfig.ini",      u"\\SDMMC\\nocall",
      u"\\SDMMC\\AirUpdate",                     u"\\SDMMC\\ExecuteAirUpdate",
      u"\\SDMMC\\GNX\\Bin",                      u"\\SDMMC\\SpeedNavi_GiNi\\Bin",
      u"\\ResidentFlash\\Velkaris\\VelkDTG.exe", u"\\ResidentFlash\\Velkaris\\VelkLock",
      u"\\ResidentFlash\\Velkaris\\RetailMsg",   u"\\ResidentFlash\\Velkaris\\R715.ini",
  };
  for (const char16_t* p : absent) EXPECT_EQ(GetFileAttributesW(p), INVALID_FILE_ATTRIBUTES) << Narrow(p);

  EXPECT_EQ(ReadFile(HostPath("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf")),
            ReadFile("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"));
  EXPECT_EQ(velk::test::Hex(ReadHostFile("\\ResidentFlash\\Programs\\launcher.ini")), "00 00 00 00 00 00 00 00");
}

TEST_F(DeviceFolderTest, VersionFilesGiveTheReadersPlainTexts) {
  // The terminal version: the last 5 characters of "OS Version" and of version.ini's first line
  // without its last character.
  auto vrd = Lines(u"\\ResidentFlash\\Programs\\version.ini", 1024, 1);
  ASSERT_EQ(vrd.size(), 1u);
  // fgets keeps the line end, and exactly one character is dropped: "1.2.34567\n" becomes
  // "1.2.34567" and yields "34567". With a "\r\n" ending the '\r' would stay and PlainText would
  // refuse it.
  std::string line = vrd[0].substr(0, vrd[0].size() - 1);
  ASSERT_GE(line.size(), 5u);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  BYTE buf[256];
  // Goes in as the buffer's capacity in bytes and comes back as the number of bytes stored, which
  // bounds the loop below.
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"OS Version", nullptr, &type, buf, &size), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  std::string os;
  // Takes the low byte of each UTF-16 unit up to the terminator: 41 00 42 00 00 00 gives "AB". The
  // i + 1 test keeps an odd last byte from being read as a unit.
  for (DWORD i = 0; i + 1 < size && buf[i]; i += 2) os += static_cast<char>(buf[i]);
  ASSERT_GE(os.size(), 5u);
  EXPECT_TRUE(PlainText(os.substr(os.size() - 5) + line.substr(line.size() - 5))) << os << " / " << line;

  std::string launcher;
  for (const std::string& l : Lines(u"\\ResidentFlash\\Velkaris\\Launcher\\version.ini", 255, 10)) {
    size_t at = Upper(l).find("VERSION");
    // Eight is the seven letters of VERSION and one separator. The length test keeps substr from
    // throwing when the line ends there. Ten characters are taken, so a shorter value would pull
    // in the line end and fail PlainText; the last matching line wins.
    if (at != std::string::npos && at + 8 <= l.size()) launcher = Upper(l).substr(at + 8, 10);
  }
  EXPECT_TRUE(PlainText(launcher)) << "launcher version [" << launcher << "]";

  auto card = Lines(u"\\ResidentFlash\\Velkaris\\Card\\Card_Ver.ini", 255, 10);
  ASSERT_FALSE(card.empty());
  ASSERT_EQ(Upper(card[0]).find("SK"), std::string::npos) << "the CARD / DONGLE form";
  // Two slots of four characters around a comma. Each replacement swaps four for four, so the
  // second offset stays right. A slot that no line fills keeps its blanks, which PlainText
  // refuses, so both lines are required.
  std::string field = "    ,    ";
  for (const std::string& l : card) {
    std::string u = Upper(l);
    // The value starts after "CARD=" at 5, or after "DONGLE=" at 7, and needs four characters: 5 +
    // 4 = 9 and 7 + 4 = 11. "CARD=1234\n" gives "1234".
    if (u.find("CARD") != std::string::npos && u.size() >= 9) field.replace(0, 4, u.substr(5, 4));
    if (u.find("DONGLE") != std::string::npos && u.size() >= 11) field.replace(5, 4, u.substr(7, 4));
  }
  EXPECT_TRUE(PlainText(field)) << "card version [" << field << "]";

  std::string ppp;
  // The limits of 4 and 14 count the line end too, and nothing cuts it off afterwards. "Ver_1.23"
  // gives "1.23", but the same line with a '\n' would fail PlainText, so the last match must end
  // the file without one.
  for (const std::string& l : Lines(u"\\ResidentFlash\\Velkaris\\VelkPPPd.ini", 1023, 100))
    if (l.compare(0, 2, "Ve") == 0 && l.size() >= 4 && l.size() <= 14) ppp = l.substr(4);
  EXPECT_TRUE(PlainText(ppp)) << "PPP version [" << ppp << "]";

  std::string navi;
  for (const std::string& l : Lines(u"\\SDMMC\\SKNavi\\SKNavi.ini", 255, 10)) {
    size_t at = Upper(l).find("APPVER=");
    if (at != std::string::npos) navi = Upper(l).substr(at + 7, 4);
  }
  EXPECT_EQ(navi.size(), 4u);
  EXPECT_TRUE(PlainText(navi)) << "navigation version [" << navi << "]";
}

TEST_F(DeviceFolderTest, RegistryAndSettingsAreThoseOfAQuietLoopbackDevice) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD volume = 0, type = 0, size = sizeof volume;
  ASSERT_EQ(RegQueryValueExW(k, u"Volume", nullptr, &type, reinterpret_cast<BYTE*>(&volume), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_NE(volume, 0u) << "not muted: the voice button works";
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\USB Cable:\\Parms\\Tcpip", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS)
      << "no USB cable: sockets are not bound to it";

  EXPECT_EQ(platform::Setting("audio"), "null");
  EXPECT_EQ(platform::Setting("display"), "headless");
  EXPECT_EQ(platform::SettingInt("allow_outside_network", -1), 0);
  EXPECT_NE(platform::Setting("attached_devices").find("DSK2:"), std::string::npos) << "the SD card is in";

  // Goes through every key and picks the network ones by name, so a key added later is covered as
  // soon as its name contains Host, IP or Senders in this spelling.
  for (int i = 0; i < CSettings::KEY_COUNT; ++i) {
    auto key = static_cast<CSettings::EKey>(i);
    std::string name = CSettings::GetName(key);
    if (name.find("Host") == std::string::npos && name.find("IP") == std::string::npos &&
        name.find("Senders") == std::string::npos)
      continue;
    std::stringstream list(CSettings::GetString(key));
    std::string host;
    // A value may list several hosts separated by commas, and each must be loopback by itself:
    // literally, as localhost, or through its endpoint setting. An empty value has no hosts and
    // passes.
    while (std::getline(list, host, ','))
      EXPECT_TRUE(host.compare(0, 4, "127.") == 0 || host == "localhost" ||
                  platform::Setting("endpoint." + host).compare(0, 4, "127.") == 0)
          << name << " = " << host;
  }
  // The log receivers of scripts/run, by the name and ports an order gives.
  EXPECT_EQ(std::string(CSettings::GetString(CSettings::LogReceiverHost)), "logs.velkaris.test");
  EXPECT_EQ(platform::Setting("endpoint.logs.velkaris.test"), "127.0.0.1");
  // An ordinary process on Linux cannot by default listen on a port below 1024 such as 21; it can
  // on the mapped one.
  EXPECT_EQ(platform::Setting("endpoint.logs.velkaris.test.port.21"), "12021");
  EXPECT_EQ(platform::Setting("endpoint.logs.velkaris.test.port.4207"), "14207");
}

// The fare reports go to the gateway of scripts/run by the name its certificate carries, and the
// device trusts the CA that signed it.
TEST_F(DeviceFolderTest, ThePaymentGatewayIsALoopbackNameTheDeviceTrusts) {
  EXPECT_EQ(std::string(CSettings::GetString(CSettings::PayGatewayHost)), "pay.velkaris.test");
  EXPECT_EQ(platform::Setting("endpoint.pay.velkaris.test"), "127.0.0.1");
  EXPECT_EQ(platform::Setting("endpoint.pay.velkaris.test.port.443"), "14443");
  EXPECT_EQ(platform::Setting("ca_file"), "\\PayGateway\\ca.pem");
  const std::string dir = root_ + "/PayGateway";
  // openssl runs on the host and so needs host paths. It exits with 0 only when the certificate
  // chains to this CA and carries the name; if openssl itself is absent, the shell's nonzero
  // status fails the test too.
  EXPECT_EQ(std::system(("openssl verify -CAfile '" + dir + "/ca.pem' -verify_hostname pay.velkaris.test '" + dir +
                         "/srv.pem' >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_NE(ReadFile(dir + "/srv.key").find("PRIVATE KEY"), std::string::npos);
}

TEST_F(DeviceFolderTest, ScriptsStartTheSiblingsInTheirRoles) {
  struct Role {
    const char16_t* exe;
    const char* role;
  };
  const Role roles[] = {
      {u"\\ResidentFlash\\Velkaris\\VelkModem.exe", "VelkModem"},
      {u"\\ResidentFlash\\Velkaris\\VelkMeter.exe", "VelkMeter"},
      {u"\\ResidentFlash\\Velkaris\\VelkChecker.exe", "VelkChecker"},
  };
  std::string expected;
  for (const Role& r : roles) {
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(r.exe, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) << r.role;
    // Waiting for each child before starting the next fixes the order of the lines in the roles
    // file, which is compared as a whole below.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0) << r.role;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    expected += std::string("--role ") + r.role + "\n";
  }
  EXPECT_EQ(ReadFile(tools_ + "/roles"), expected) << "as the program starts them, without a command line";

  ::unlink((tools_ + "/roles").c_str());
  ::setenv("VELK_ROLE_START_S", "0", 1);
  ASSERT_EQ(RunTool({root_ + "/start-device"}), 0);
  std::string started = ReadFile(tools_ + "/roles");
  // Each role is searched for separately, so the order in which the script starts them is left
  // open.
  for (const char* role : {"Launcher", "AccountManager", "SKNavi"})
    EXPECT_NE(started.find(std::string("--role ") + role + "\n"), std::string::npos) << role << " in " << started;
  EXPECT_EQ(ReadFile(tools_ + "/program"), root_ + "\n") << "the program ran on this device, after its roles";
}

TEST_F(DeviceFolderTest, GpsReplaysALoopThroughCentralSeoul) {
  // Capture must be on before the parse, since the parser's complaints about bad sentences are
  // read from the debug output.
  platform::test::CaptureDebugOutput(true);
  auto drive = platform::middleware::ParseNmeaLog(ReadHostFile("\\ResidentFlash\\GPS\\SeoulDrive.nmea"), "drive");
  EXPECT_TRUE(platform::test::TakeDebugOutput().empty()) << "every sentence checks";
  // At one position a second, 180 to 1800 records last 3 to 30 minutes.
  ASSERT_GE(drive.size(), 180u) << "a few minutes";
  ASSERT_LE(drive.size(), 1800u);
  double fastest = 0;
  for (size_t i = 0; i < drive.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = drive[i];
    // The last record is paired with the first: with 180 records, index 179 looks at (179 + 1) %
    // 180 = 0. A jump at the point where the replay starts over would thus be caught.
    const auto& b = drive[(i + 1) % drive.size()];  // the loop closes
    EXPECT_TRUE(a.fix);
    EXPECT_TRUE(a.latitude > 37.55 && a.latitude < 37.59 && a.longitude > 126.96 && a.longitude < 127.01);
    // At city speed one second apart: below 60 km/h, about 16.7 m.
    double dy = (b.latitude - a.latitude) * 111195.0, dx = (b.longitude - a.longitude) * 111195.0 * 0.7927;
    // The factors turn degrees into metres, with east-west steps shortened for this latitude:
    // 0.0001 degrees is about 11.1 m north but only 8.8 m east.
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 16.7);
    // The same limit in the receiver's unit: 32.4 knots x 1.852 = 60.0 km/h.
    EXPECT_LT(a.knots, 32.4);
    fastest = std::max(fastest, a.knots);
  }
  // Without a lower bound, a log of a parked car would meet every limit above.
  EXPECT_GT(fastest, 10.0) << "the car drives";

  // The device's GPS middleware replays it.
  HMODULE h = LoadLibraryW(u"MiddleWare.dll");
  ASSERT_NE(h, nullptr);
  auto get = reinterpret_cast<int (*)(void*)>(GetProcAddressW(h, u"GetGpsData"));
  ASSERT_NE(get, nullptr);
  unsigned char rec[88];
  get(rec);
  double lat;
  // Copied rather than cast, because a byte array need not be aligned for a double.
  std::memcpy(&lat, rec + 32, 8);  // little-endian host
  EXPECT_EQ(rec[0], 1);
  EXPECT_NEAR(lat, drive[0].latitude, 1e-9);
  FreeLibrary(h);
  // Capture belongs to the whole process and TearDown does not switch it off, so it is ended here.
  platform::test::CaptureDebugOutput(false);
}

}  // namespace

namespace {

// Builds the value from the highest byte down: 40 1f 00 00 gives 0x1f40 = 8000. The caller makes
// sure at + 3 lies inside the string. For a 16-bit field the callers mask the result with 0xffff.
uint32_t Le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST_F(DeviceFolderTest, MicrophoneHearsSpeechAndTheVoiceServerIsOnThisMachine) {
  const std::string wav = ReadFile(root_ + "/Microphone.wav");
  // Guards the fixed offsets below, which hold only for the plain 44-byte header with the data
  // chunk directly after the format.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32At(wav, 20) & 0xffff, 1u) << "PCM";
  EXPECT_EQ(Le32At(wav, 22) & 0xffff, 1u) << "mono";
  EXPECT_EQ(Le32At(wav, 24), 8000u);
  EXPECT_EQ(Le32At(wav, 34) & 0xffff, 16u);
  ASSERT_EQ(wav.substr(36, 4), "data");
  const uint32_t bytes = Le32At(wav, 40);
  ASSERT_EQ(wav.size(), 44u + bytes);
  EXPECT_GE(bytes, 16000u) << "at least a second of it";
  double energy = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    // The casts to unsigned char stop a byte of 0x80 or more from spreading its sign into the
    // other half: fe ff gives 0xfffe, which is -2.
    int16_t v = static_cast<int16_t>(static_cast<unsigned char>(wav[i]) | static_cast<unsigned char>(wav[i + 1]) << 8);
    energy += double(v) * v;
  }
  // The root mean square over bytes / 2 samples; a silent file gives 0.
  EXPECT_GT(std::sqrt(energy / (bytes / 2)), 300.0) << "something is said";

  // The device's microphone is that file: a recording hears its samples.
  EXPECT_EQ(platform::Setting("microphone"), "\\Microphone.wav");
  const WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEIN in = nullptr;
  // With the manual clock, recorded time advances by the amount given below rather than with the
  // speed of the test machine.
  platform::test::UseManualClock(1772409600000LL, 1000);
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::string buffer(1600, '\0');
  WAVEHDR h = {};
  h.lpData = buffer.data();
  // 100 ms at 8000 samples a second and 2 bytes each is 1600 bytes, so the clock step below fills
  // this buffer exactly.
  h.dwBufferLength = 1600;
  ASSERT_EQ(waveInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  platform::test::AdvanceClock(100);
  // The reset hands back any buffer still queued; a header in the queue cannot be unprepared, nor
  // the device closed.
  waveInReset(in);
  waveInUnprepareHeader(in, &h, sizeof h);
  waveInClose(in);
  platform::test::UseRealClock();
  EXPECT_EQ(h.dwBytesRecorded, 1600u);
  EXPECT_EQ(buffer, wav.substr(44, 1600));

  // The program names the server; the endpoint map keeps its port 12000 on loopback.
  EXPECT_EQ(std::string(CSettings::GetString(CSettings::VoiceHost)), "voice.velkaris.test");
  EXPECT_EQ(platform::Setting("endpoint.voice.velkaris.test"), "127.0.0.1");
  EXPECT_EQ(platform::Setting("endpoint.voice.velkaris.test.port.12000"), "11200");
}

}  // namespace
