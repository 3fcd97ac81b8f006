// The simulated voice-recognition server: a TCP listener on loopback that reads the terminal's
// framed ASCII messages ("%04d" length, then the body), records each, decodes the speech of the
// "0002" chunks with spandsp's G.726-32 decoder into a WAV file, and answers 0013 with the places
// of its scenario. It builds and parses every layout itself, from the published tables.
//
// Threads: one accepting, one per connection. Every public method is thread-safe. Stop() (or the
// destructor) ends and joins them all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ServedConnection.h"

namespace velk::sim {

class Fd;  // the host sockets stay out of this header: tests include it beside the device's Winsock

// One place of an answer. Coordinates in 1/36000 degree; the address is CP949.
struct VoicePlace {
  std::string id;  // the 11 bytes the terminal does not use
  uint32_t lon = 0;
  uint32_t lat = 0;
  std::string address;
};

// A few addresses in central Seoul.
std::vector<VoicePlace> DefaultVoicePlaces();

enum class VoiceFaultKind {
  kNone,
  kStall,          // hold the reply arg ms (0: until the terminal closes), then send it
  kCloseMidReply,  // send arg bytes of the reply (0: half), then close
  kRefuse,         // read the request, send nothing, close
  kResult,         // the reply's result becomes the two digits of arg (0: "02")
  kLie,            // a 0013 reply whose text length runs past its body (999); else a length of 9999
};

struct VoiceFault {
  VoiceFaultKind kind = VoiceFaultKind::kNone;
  uint32_t arg = 0;
};

// "stall", "close-mid-reply", "refuse", "result", "lie".
bool ParseVoiceFaultKind(const std::string& name, VoiceFaultKind* out);
const char* VoiceFaultName(VoiceFaultKind kind);

// Message codes a fault is queued for: 1, 2, 13, or 0 for any.
constexpr int kAnyVoiceCode = 0;

struct VoiceRecord {
  uint64_t seq = 0;
  uint64_t conn = 0;
  int64_t atMs = 0;        // host wall clock
  std::string code;        // "0001", "0002", "0013", or what came
  size_t length = 0;       // the frame's length field
  std::string phone;       // 0001: the 15-byte field up to its first NUL
  char kind = 0;           // 0001: byte 23
  char cityFlag = 0;       // 0001: 'Y' or 'N'
  std::string city;        // 0001: the 5-byte field up to its first NUL
  char more = 0;           // 0002: '1' or '0'
  size_t dataBytes = 0;    // 0002: G.726 bytes of the chunk
  std::string heard;       // 0002 with '0': host path of the WAV written
  std::string fault;       // the fault used, if any
  std::string error;       // why the message was not answered
};

struct VoiceConfig {
  std::string listen = "127.0.0.1:0";
  std::string recordPath;  // JSON lines; empty: in memory only
  std::string heardDir;    // where the WAV files of the speech go; empty: none written
  std::vector<VoicePlace> places = DefaultVoicePlaces();
  std::string text = "OK";  // the server's text in the 0013 reply
  std::function<void(const std::string&)> log;
};

class VoiceServer {
 public:
  explicit VoiceServer(VoiceConfig config = VoiceConfig());
  ~VoiceServer();
  VoiceServer(const VoiceServer&) = delete;
  VoiceServer& operator=(const VoiceServer&) = delete;

  bool Start();
  void Stop();
  void RequestStop() { stopping_ = true; }
  bool StopRequested() const { return stopping_; }
  uint16_t Port() const { return port_; }
  std::string Error() const;

  void SetPlaces(std::vector<VoicePlace> places);
  void QueueFault(int code, VoiceFault fault);
  void ClearQueues();

  std::vector<VoiceRecord> Records() const;
  bool WaitForRecords(size_t n, std::chrono::milliseconds timeout) const;
  // The samples of the last speech the server decoded (16-bit, 8 kHz).
  std::vector<int16_t> LastHeard() const;
  size_t SpeechCount() const;

  // One control command ("status", "fault CODE KIND [ARG]", "places default|none|N", "clear",
  // "quit"); the answer line, beginning "ok" or "error".
  std::string Execute(const std::string& line);

  // The 0013 reply's bytes for these places, text and result.
  static std::string PlaceReply(const std::vector<VoicePlace>& places, const std::string& text,
                                const std::string& result);

 private:
  using Connection = velk::sim::ServedConnection;

  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> c);
  bool Answer(Connection& c, VoiceRecord& rec, const std::string& body, std::string& speech);
  bool Send(Connection& c, std::string reply, VoiceFault fault, VoiceRecord& rec);
  bool HoldWhileOpen(Connection& c, uint32_t ms);
  VoiceFault TakeFault(int code);
  void Record(VoiceRecord rec);
  std::string Heard(const std::string& g726, uint64_t conn);

  VoiceConfig config_;
  mutable std::mutex mu_;
  mutable std::condition_variable recordsCv_;
  std::string error_;
  std::vector<VoicePlace> places_;
  std::map<int, std::deque<VoiceFault>> faults_;
  std::vector<VoiceRecord> records_;
  std::vector<int16_t> lastHeard_;
  size_t speeches_ = 0;
  uint64_t seq_ = 0;
  uint64_t nextConnection_ = 1;
  std::vector<std::shared_ptr<Connection>> conns_;

  std::unique_ptr<Fd> listen_;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
};

// The control channel: a line protocol on a loopback TCP port, one client after another.
class VoiceControl {
 public:
  explicit VoiceControl(VoiceServer& server);
  ~VoiceControl();
  bool Start(const std::string& listen);
  void Stop();
  uint16_t Port() const { return port_; }

 private:
  void Loop();
  VoiceServer& server_;
  std::unique_ptr<Fd> listen_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

// A 16-bit mono 8 kHz PCM WAV file of these samples.
std::string WavBytes(const std::vector<int16_t>& samples);

}  // namespace velk::sim
