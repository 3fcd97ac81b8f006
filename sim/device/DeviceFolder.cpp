#include "DeviceFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "HelpSet.h"
#include "ImageSet.h"
#include "Microphone.h"
#include "SeoulDrive.h"
#include "SoundSet.h"
#include "platform/registry.h"

namespace velk::sim {
namespace {

namespace fs = std::filesystem;

// A host path inside single quotes for sh.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// The layer's settings of the default device.
const char kPlatformIni[] =
    "# The platform layer's settings of this simulated device; VELK_<KEY> in the environment overrides.\n"
    "display = headless\n"
    "audio = null\n"
    "timezone_minutes = 540\n"
    "# Attached at power-on: the program's start-up device check finds them.\n"
    "attached_devices = PIO1:, COM5:, COM4:, COM0:, DSK2:\n"
    "# Loopback only. Names resolve with endpoint.<name> = a.b.c.d; a device port of an address moves\n"
    "# with endpoint.<name or address>.port.<device port> = <host port>, e.g.\n"
    "#   endpoint.127.0.0.1.port.11030 = 21030\n"
    "# The update server (velk-update) has a loopback address of its own, so that its port 80 is not\n"
    "# that of 127.0.0.1.\n"
    "endpoint.127.0.0.2.port.80 = 11080\n"
    "local_addresses = 127.0.0.1\n"
    "hostname = WindowsCE\n"
    "allow_outside_network = 0\n"
    "connect_timeout_ms = 20000\n"
    "# The log receivers that scripts/run starts (sim/logrecv): orders name this host with the\n"
    "# usual ports, FTP 21 and the form handler's 4207.\n"
    "endpoint.logs.velkaris.test = 127.0.0.1\n"
    "endpoint.logs.velkaris.test.port.21 = 12021\n"
    "endpoint.logs.velkaris.test.port.4207 = 14207\n"
    "# The payment gateway that scripts/run starts (sim/paygw) on 127.0.0.1:14443; its certificate\n"
    "# was made with this device, by the test CA in \\PayGateway, which the device trusts.\n"
    "endpoint.pay.velkaris.test = 127.0.0.1\n"
    "endpoint.pay.velkaris.test.port.443 = 14443\n"
    "ca_file = \\PayGateway\\ca.pem\n"
    "# The voice-recognition server that scripts/run starts (sim/voice, velk-voice): the voice\n"
    "# search's port 12000 on this machine.\n"
    "endpoint.voice.velkaris.test = 127.0.0.1\n"
    "endpoint.voice.velkaris.test.port.12000 = 11200\n"
    "# What the microphone hears: the driver asking for a destination.\n"
    "microphone = \\Microphone.wav\n"
    "# Nobody touches a headless screen: message boxes answer themselves.\n"
    "messagebox_answer = default\n"
    "messagebox_delay_ms = 3000\n"
    "# The GPS receiver (none | fixed LAT,LON | nmea DEVICE-PATH): a drive through central Seoul,\n"
    "# replayed in device time and looping.\n"
    "gps_source = nmea \\ResidentFlash\\GPS\\SeoulDrive.nmea\n";

// The program's own settings: every server on this machine.
const char kSettingsIni[] =
    "# The terminal program's settings on the simulated device: every server is on loopback.\n"
    "DispatchHost=127.0.0.1\n"
    "DispatchPort=11030\n"
    "TachoServerIP=127.0.0.1\n"
    "TachoServerPort=11060\n"
    "PushSenders=127.0.0.1\n"
    "ReachHost1=127.0.0.1\n"
    "ReachHost2=127.0.0.1\n"
    "ReachHost3=127.0.0.1\n"
    "ReachHost4=127.0.0.1\n"
    "ReachHost5=127.0.0.1\n"
    "ReachHost6=127.0.0.1\n"
    "LogReceiverHost=logs.velkaris.test\n"
    "# The payment gateway (sim/paygw): a name of the endpoint map, as its certificate names it.\n"
    "PayGatewayHost=pay.velkaris.test\n"
    "# The over-the-air update server (sim/update): its own loopback address, see platform.ini.\n"
    "UpdateHost=127.0.0.2\n"
    "SdiUpdateHost=127.0.0.2\n"
    "VoiceHost=voice.velkaris.test\n";

const char kStartScript[] =
    "#!/bin/sh\n"
    "# Starts this simulated device: the programs the terminal program does not start itself\n"
    "# (Launcher, AccountManager, the navigation program), then the terminal program, which starts\n"
    "# VelkModem, VelkMeter and VelkChecker. The roles started here stop when the program ends.\n"
    "root=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "export VELK_ROOT=\"$root\"\n"
    "program=${VELK_PROGRAM:-@PROGRAM@}\n"
    "pids=\n"
    "for role in ResidentFlash/Programs/Launcher.exe ResidentFlash/Programs/AccountManager.exe "
    "Torvik/SKNavi/SKNavi.exe; do\n"
    "  \"$root/$role\" &\n"
    "  pids=\"$pids $!\"\n"
    "done\n"
    "trap 'kill $pids 2>/dev/null' EXIT INT TERM\n"
    "# Their windows must be up before the program looks for them.\n"
    "sleep \"${VELK_ROLE_START_S:-1}\"\n"
    "\"$program\" \"$@\"\n";

}  // namespace

bool DeviceFolder::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  return false;
}

std::string DeviceFolder::Host(const std::string& devicePath) const {
  std::string p = devicePath;
  for (char& c : p)
    if (c == '\\') c = '/';
  return o_.root + p;
}

bool DeviceFolder::Dir(const std::string& devicePath) {
  std::error_code ec;
  fs::create_directories(Host(devicePath), ec);
  return ec ? Fail("cannot create " + Host(devicePath) + ": " + ec.message()) : true;
}

bool DeviceFolder::File(const std::string& devicePath, const std::string& bytes, bool executable) {
  std::string host = Host(devicePath);
  std::error_code ec;
  fs::create_directories(fs::path(host).parent_path(), ec);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail("cannot write " + host);
  if (executable && ::chmod(host.c_str(), 0755) != 0) return Fail("cannot make " + host + " executable");
  return true;
}

bool DeviceFolder::Role(const std::string& devicePath, const std::string& role) {
  return File(devicePath,
              "#!/bin/sh\n# " + role + " on the simulated device: the sibling simulator in that role.\nexec " +
                  ShellQuote(o_.sibling) + " --role " + role + " \"$@\"\n",
              true);
}

bool DeviceFolder::GatewayCertificate() {
  // A test CA of this device and the gateway's certificate for its host name, by openssl.
  if (!Dir("\\PayGateway")) return false;
  const std::string dir = ShellQuote(Host("\\PayGateway"));
  const std::string cmd =
      "cd " + dir +
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
      " -days 3650 -subj '/CN=Velkaris Device Test CA' >/dev/null 2>&1"
      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr"
      " -subj '/CN=pay.velkaris.test' >/dev/null 2>&1"
      " && printf 'subjectAltName=DNS:pay.velkaris.test\\nextendedKeyUsage=serverAuth\\n' > srv.ext"
      " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 3650"
      " -extfile srv.ext >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? true : Fail("openssl could not make the gateway's certificate");
}

bool DeviceFolder::Registry() {
  // The layer's registry is the device's: it writes into the root named by VELK_ROOT.
  bool ok = platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"OS Version", u"CE7.00-B0312") &&
            platform::RegistryWriteDword(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", 0xFFFFFFFFu);
  return ok ? true : Fail("cannot write the device registry");
}

bool DeviceFolder::Create() {
  std::error_code ec;
  if (fs::exists(o_.root, ec) && !fs::is_empty(o_.root, ec) && !o_.force)
    return Fail(o_.root + " already holds files (--force writes into it)");
  if (!fs::is_regular_file(o_.font, ec)) return Fail("no font at " + o_.font + " (Debian's fonts-nanum)");

  const std::string app = "\\ResidentFlash\\Velkaris";
  bool ok = Dir("\\") && Dir("\\ResidentFlash\\Log") && Dir("\\SDMMC\\SKNavi\\User");
  std::string program = ShellQuote(o_.program);
  std::string start = kStartScript;
  start.replace(start.find("@PROGRAM@"), 9, program);
  ok = ok && Role(app + "\\VelkModem.exe", "VelkModem") && Role(app + "\\VelkMeter.exe", "VelkMeter") &&
       Role(app + "\\VelkChecker.exe", "VelkChecker") &&
       Role("\\ResidentFlash\\Programs\\Launcher.exe", "Launcher") &&
       Role("\\ResidentFlash\\Programs\\AccountManager.exe", "AccountManager") &&
       Role("\\Torvik\\SKNavi\\SKNavi.exe", "SKNavi") && File("\\start-device", start, true);
  if (ok) {
    fs::copy_file(o_.font, Host(app + "\\NanumGothicBold.ttf"), fs::copy_options::overwrite_existing, ec);
    if (ec) ok = Fail("cannot copy the font: " + ec.message());
  }
  // Logging on and written line by line.
  ok = ok && File(app + "\\LogMsg", "") && File(app + "\\LogMsgRT", "");
  ok = ok && File(app + "\\Settings.ini", kSettingsIni) && File("\\platform.ini", kPlatformIni);
  // The driver's number the driver-ID keypad submits by itself after opening.
  ok = ok && File(app + "\\AutoLogin.dat", "01234");
  ok = ok && File("\\ResidentFlash\\GPS\\SeoulDrive.nmea", SeoulDriveNmea());
  ok = ok && File("\\Microphone.wav", MicrophoneWav(o_.root, &microphone_));
  // Version files, each as its reader takes it: the terminal software's first line loses its last
  // character (the LF); the others keep what follows the key, so no line end follows the value.
  ok = ok && File("\\ResidentFlash\\Programs\\version.ini", "RP9-SW-V10527\n") &&
       File(app + "\\Launcher\\version.ini", "[Launcher]\r\nVERSION=1.0.7") &&
       File(app + "\\Card\\Card_Ver.ini", "CARD=1234\r\nDONGLE=5678") && File(app + "\\VelkPPPd.ini", "Ver=2.1.0") &&
       File("\\SDMMC\\SKNavi\\SKNavi.ini", "[SKNavi]\r\nAppVer=4.21\r\n");
  // The launcher's file: rear camera on channel 0. The map's safety-camera data dated 2024-01-01.
  ok = ok && File("\\ResidentFlash\\Programs\\launcher.ini", std::string(8, '\0')) &&
       File("\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db", std::string("SDI", 4) + Le32(1704067200u));
  // The device maker's default screen pictures and prompts.
  ok = ok && Dir(app + "\\image") && Dir(app + "\\sound");
  if (ok && velk::imageset::WriteImageSet(Host(app + "\\image")) < 0) ok = Fail("cannot write the image set");
  if (ok && velk::imageset::WriteHelpSet(Host(app + "\\image\\help")) < 0) ok = Fail("cannot write the help pages");
  if (ok && velk::soundset::WriteSoundSet(Host(app + "\\sound")) < 0) ok = Fail("cannot write the sound set");
  return ok && GatewayCertificate() && Registry();
}

}  // namespace velk::sim
