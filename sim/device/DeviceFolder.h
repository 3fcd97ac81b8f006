// The default simulated device: a device root laid out as the terminal finds it on a car's
// device. What it writes, by device path:
//   \ResidentFlash\Velkaris              the program folder: the sibling programs VelkModem.exe,
//                                        VelkMeter.exe, VelkChecker.exe (scripts that start the
//                                        sibling simulator in their role), NanumGothicBold.ttf, the
//                                        log markers LogMsg and LogMsgRT, Settings.ini, and the
//                                        version files of the card unit, the launcher and VelkPPPd
//   \ResidentFlash\Programs              version.ini (the terminal software), launcher.ini,
//                                        Launcher.exe and AccountManager.exe
//   \ResidentFlash\Log                   empty: the program's hourly logs
//   \SDMMC                               the SD card: the navigation program's version and ID folder
//   \Torvik\SKNavi                       the navigation program (SKNavi.exe) and its map's SDI data
//   \platform.ini                        the layer's settings: headless, silent, loopback only, the
//                                        GPS replaying \ResidentFlash\GPS\SeoulDrive.nmea, the
//                                        microphone hearing \Microphone.wav, the voice server's port
//   \Microphone.wav                      Korean speech (espeak-ng and sox; a tone without them)
//   \start-device                        a host script: the roles the program does not start, then
//                                        the program
//   registry                             "OS Version" (HKLM SOFTWARE\BRUDEXO) and "Volume" (HKCU
//                                        ControlPanel\Volume); no USB-cable "IpAddress"
//   \ResidentFlash\Velkaris\image       the default screen pictures (velk_imageset)
//   \ResidentFlash\Velkaris\image\help  the default help pages and HelpList_Call.txt
//   \ResidentFlash\Velkaris\sound       the default prompts call_<n>.wav (velk_soundset)
#pragma once

#include <string>
#include <vector>

namespace velk::sim {

class DeviceFolder {
 public:
  struct Options {
    std::string root;     // host folder of the device root
    std::string sibling;  // host path of velk-sibling
    std::string program;  // host path of velkaris
    std::string font;     // host path of NanumGothicBold.ttf
    bool force = false;   // write into a folder that already holds files
  };

  explicit DeviceFolder(Options o) : o_(std::move(o)) {}
  // False with a message in Error() when the device could not be made whole.
  bool Create();
  const std::string& Error() const { return error_; }
  // What the microphone file holds: "espeak-ng" speech or a "tone".
  const std::string& MicrophoneSource() const { return microphone_; }

 private:
  bool Dir(const std::string& devicePath);
  bool File(const std::string& devicePath, const std::string& bytes, bool executable = false);
  bool Role(const std::string& devicePath, const std::string& role);
  // The payment gateway's test CA and certificate in \PayGateway (openssl).
  bool GatewayCertificate();
  bool Registry();
  std::string Host(const std::string& devicePath) const;
  bool Fail(const std::string& what);

  Options o_;
  std::string error_;
  std::string microphone_;
};

}  // namespace velk::sim
