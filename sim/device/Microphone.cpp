/*
 * Produces the microphone recording as complete WAV bytes. It first tries two external programs in
 * turn, one speaking the phrase into a scratch file and one converting that file, and takes the
 * result only when its header has the expected shape. Otherwise it synthesizes a tone in memory,
 * so the caller gets a playable file either way.
 */
#include "Microphone.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace velk::sim {
namespace {

// Runs a program found on PATH with its output silenced; true when it exits with 0.
bool Run(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which must not change before the spawn; the
  // closing null ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // No child exists here, so there is nothing to wait for. A program that cannot be started gives
  // false either here or through a nonzero exit status.
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the low n bytes of v, lowest first: Le(8000, 4) is 40 1F 00 00.
std::string Le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// 36 is the 44-byte header less the 8 bytes up to and including the size field; 16000 is 8000
// samples of 2 bytes.
std::string Wav(const std::string& data) {
  return "RIFF" + Le(static_cast<uint32_t>(36 + data.size()), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
         Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
}

std::string Tone() {
  std::string data;
  double phase = 0;
  for (int i = 0; i < 24000; ++i) {
    double t = i / 8000.0;
    // Summing the phase keeps the wave unbroken while its frequency swings between 100 and 400 Hz.
    phase += 2 * 3.14159265358979 * (250 + 150 * std::sin(2 * 3.14159265358979 * 0.5 * t)) / 8000;
    double envelope = 0.3 + 0.7 * std::fabs(std::sin(2 * 3.14159265358979 * 1.5 * t));
    data += Le(static_cast<uint16_t>(static_cast<int16_t>(9000 * envelope * std::sin(phase))), 2);
  }
  return Wav(data);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string MicrophoneWav(const std::string& workDir, std::string* how) {
  const std::string spoken = workDir + "/speech-22k.wav";
  const std::string made = workDir + "/speech-8k.wav";
  // espeak-ng takes UTF-8 whatever the program's narrow charset is.
  const std::string text = reinterpret_cast<const char*>(u8"서울역으로 가 주세요");
  std::string wav;
  if (Run({"espeak-ng", "-v", "ko", "-w", spoken, text}) &&
      Run({"sox", spoken, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", made}))
    wav = ReadFile(made);
  std::remove(spoken.c_str());
  std::remove(made.c_str());
  // sox writes a plain 44-byte header for this format; anything else is not what the device takes.
  if (wav.size() > 44 && wav.compare(0, 4, "RIFF") == 0 && wav.compare(36, 4, "data") == 0) {
    *how = "espeak-ng";
    return wav;
  }
  *how = "tone";
  return Tone();
}

}  // namespace velk::sim
