// velk-voice: the simulated voice-recognition server as a program. See --help and README.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/SimProgram.h"
#include "platform/device.h"
#include "voice/VoiceServer.h"

using namespace velk::sim;

namespace {

const char kUsage[] =
    "usage: velk-voice [options]\n"
    "  --root DIR             the device this server belongs to (else VELK_ROOT, if set)\n"
    "  --listen HOST:PORT     voice port (default 127.0.0.1:11200; port 0: any)\n"
    "  --control HOST:PORT    control channel (default 127.0.0.1:0)\n"
    "  --record FILE          JSON lines of every message (default: velk-voice.jsonl in the\n"
    "                         device's runtime folder; none without a device)\n"
    "  --heard-dir DIR        where the decoded speech goes as velk-voice-heard-N.wav (default:\n"
    "                         the device's runtime folder; none without a device)\n"
    "  --places default|none|N  the places of every answer\n"
    "  --fault CODE:KIND[:ARG]  queue a fault (CODE 1, 2, 13 or any); may repeat\n"
    "  --config FILE          options as \"key = value\" lines (keys without --); the command\n"
    "                         line wins\n"
    "Addresses are loopback only. Once listening it prints one line:\n"
    "  velk-voice voice=HOST:PORT control=HOST:PORT\n"
    "and, with a device, writes \"voice PORT\" and \"control PORT\" lines to velk-voice.ports in\n"
    "the runtime folder. Control commands: see README.md.\n";

}  // namespace

// Arguments become key/value pairs, the pairs become a VoiceConfig plus control commands, and only
// then is the server built, primed, started and waited on. Exit code 2 means a bad option or a
// refused command, 1 means the server or the control channel did not start, and 0 is a normal end
// or --help.
int main(int argc, char** argv) {
  Options cli;
  std::string configPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // rfind at position 0 is a prefix test: "root" is unexpected, while a final "--root" needs a
    // value. The next argument is taken as the value whatever it looks like, so "--root --listen"
    // sets root to "--listen".
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "velk-voice: %s %s\n%s", a.c_str(), a.rfind("--", 0) ? "is unexpected" : "needs a value",
                   kUsage);
      return 2;
    }
    std::string key = a.substr(2), value = argv[++i];
    if (key == "config") configPath = value;
    else cli.emplace_back(key, value);
  }
  Options opts;
  if (!GatherOptions("velk-voice", configPath, cli, &opts)) return 2;

  VoiceConfig config;
  config.listen = "127.0.0.1:11200";
  std::string control = "127.0.0.1:0";
  bool recordGiven = false, heardGiven = false;
  // Held back because the server that executes them is built only once every option has been read.
  std::vector<std::string> commands;  // faults and places, run as control commands
  for (const auto& [key, value] : opts) {
    // The 1 overwrites an inherited VELK_ROOT. This must happen before the getenv below, which
    // decides whether there is a device.
    if (key == "root") setenv("VELK_ROOT", value.c_str(), 1);
    else if (key == "listen") config.listen = value;
    else if (key == "control") control = value;
    else if (key == "record") config.recordPath = value, recordGiven = true;
    else if (key == "heard-dir") config.heardDir = value, heardGiven = true;
    else if (key == "places") commands.push_back("places " + value);
    else if (key == "fault") {
      std::string line = "fault " + value;
      // Control commands separate words by blanks: "any:KIND:ARG" becomes "fault any KIND ARG". A
      // colon inside ARG is replaced too.
      for (char& c : line)
        if (c == ':') c = ' ';
      commands.push_back(line);
    } else {
      std::fprintf(stderr, "velk-voice: unknown option --%s\n%s", key.c_str(), kUsage);
      return 2;
    }
  }
  config.log = [](const std::string& line) { std::fprintf(stderr, "velk-voice: %s\n", line.c_str()); };

  const char* root = std::getenv("VELK_ROOT");
  // An empty VELK_ROOT counts as no device, so no default record, heard folder or ports file is
  // set.
  const bool device = root && *root;
  if (device) {
    // The flag is tested, not the path, so a record path explicitly given as empty stays empty.
    if (!recordGiven) config.recordPath = platform::RuntimeDir() + "/velk-voice.jsonl";
    if (!heardGiven) config.heardDir = platform::RuntimeDir();
  }

  BlockStopSignals();

  VoiceServer server(config);
  // Run before Start, so the faults and places are set before the server is started. An answer not
  // beginning with "ok" ends the program.
  for (const std::string& c : commands) {
    std::string answer = server.Execute(c);
    if (answer.rfind("ok", 0) != 0) {
      std::fprintf(stderr, "velk-voice: %s: %s\n", c.c_str(), answer.c_str());
      return 2;
    }
  }
  if (!server.Start()) {
    std::fprintf(stderr, "velk-voice: %s\n", server.Error().c_str());
    return 1;
  }
  VoiceControl channel(server);
  if (!channel.Start(control)) {
    std::fprintf(stderr, "velk-voice: cannot open the control channel on %s\n", control.c_str());
    return 1;
  }
  // The ports are read after both starts, so a requested port 0 is announced as the port really
  // bound. Without a device the ports file path is empty.
  AnnounceAndWait(device ? platform::RuntimeDir() + "/velk-voice.ports" : std::string(),
                  "voice " + std::to_string(server.Port()) + "\ncontrol " + std::to_string(channel.Port()) + "\n",
                  "velk-voice voice=" + HostOf(config.listen) + ":" + std::to_string(server.Port()) +
                      " control=" + HostOf(control) + ":" + std::to_string(channel.Port()),
                  [&] { return server.StopRequested(); });
  // Reverse of the start order: the channel works on the server, so it goes first.
  channel.Stop();
  server.Stop();
  return 0;
}
