// Message queues and device notifications: the start-up scan of a queue, later notifications,
// the queue's limits and errors, and notifications between the processes of a device.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/devnotify.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "support/DeviceTest.h"

extern char** environ;

namespace {

using velk::test::Hex;

constexpr GUID kAllDevices{};

// A DEVDETAIL message as the queue must hold it: zero class, reserved 0, fAttached, cbName with
// the terminator, the UTF-16LE name and its terminator.
std::string Detail(const std::string& name, bool attached) {
  std::string b(16, '\0');
  b += std::string("\0\0\0\0", 4);
  b += std::string(attached ? "\x01\0\0\0" : "\0\0\0\0", 4);
  b += static_cast<char>(2 * (name.size() + 1));
  b += std::string(3, '\0');
  for (char c : name) {
    b += c;
    b += '\0';
  }
  return b + std::string(2, '\0');
}

// Another process of the device: devnotify_peer with a pipe on its standard output.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    args.insert(args.begin(), VELK_DEVNOTIFY_PEER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
  }
  ~Peer() {
    Wait();
    if (out_) std::fclose(out_);
  }
  std::string ReadLine() {
    std::string line;
    int c;
    while (out_ && (c = std::fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  int Wait() {
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int code_ = -1;
};

class DevNotifyTest : public velk::test::DeviceTest {
 protected:
  HANDLE Queue(DWORD cbMaxMessage = 96, DWORD flags = 0, DWORD maxMessages = 0) {
    MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, cbMaxMessage, TRUE};
    HANDLE q = CreateMsgQueue(nullptr, &o);
    EXPECT_NE(q, nullptr);
    return q;
  }
  // One message's bytes; empty with *error set when the read failed.
  static std::string Read(HANDLE q, DWORD timeoutMs, DWORD* error = nullptr, DWORD bufferSize = 96) {
    std::vector<unsigned char> buf(bufferSize);
    DWORD got = 0, flags = 0;
    SetLastError(0);
    BOOL ok = ReadMsgQueue(q, buf.data(), bufferSize, &got, timeoutMs, &flags);
    if (error) *error = ok ? 0 : GetLastError();
    if (!ok && GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return std::string();
    return std::string(reinterpret_cast<char*>(buf.data()), got);
  }
};

TEST_F(DevNotifyTest, StartUpScanGivesTheAttachedDevicesThenTimesOut) {
  WriteHostFile("\\platform.ini", "attached_devices = PIO1:, COM5:,DSK2:\n");
  platform::test::UseManualClock(1700000000000LL, 1000);
  HANDLE q = Queue();
  HANDLE n = RequestDeviceNotifications(&kAllDevices, q, TRUE);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(WaitForSingleObject(q, 0), WAIT_OBJECT_0) << "the queue is signalled while messages wait";
  EXPECT_EQ(Hex(Read(q, 3000)), Hex(Detail("PIO1:", true)));
  EXPECT_EQ(Hex(Read(q, 3000)), Hex(Detail("COM5:", true)));
  EXPECT_EQ(Hex(Read(q, 3000)), Hex(Detail("DSK2:", true)));
  EXPECT_EQ(WaitForSingleObject(q, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "drained";
  DWORD error = 0;
  EXPECT_EQ(Read(q, 3000, &error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 4000u) << "3 s of silence, on the device clock";
  EXPECT_TRUE(StopDeviceNotifications(n));
  EXPECT_TRUE(CloseMsgQueue(q));
  EXPECT_FALSE(StopDeviceNotifications(n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DevNotifyTest, LaterNotificationsReachEveryRequestOnce) {
  HANDLE q = Queue();
  HANDLE n = RequestDeviceNotifications(nullptr, q, TRUE);
  GUID other{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  HANDLE q2 = Queue();
  HANDLE n2 = RequestDeviceNotifications(&other, q2, TRUE);
  ASSERT_TRUE(n && n2);
  DWORD error = 0;
  EXPECT_EQ(Read(q, 0, &error), "") << "nothing attached on a device without the setting";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));

  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"COM0:", false));
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"DSK2:", true, DBT_DEVTYP_VOLUME));
  EXPECT_EQ(Hex(Read(q, 0)), Hex(Detail("COM0:", false))) << "a removal of a device never seen still comes";
  EXPECT_EQ(Hex(Read(q, 0)), Hex(Detail("DSK2:", true)));
  EXPECT_EQ(Read(q2, 0), "") << "a request for another device class hears nothing";
  EXPECT_EQ(platform::AttachedDevices(), std::vector<std::u16string>{u"DSK2:"});

  HANDLE q3 = Queue();
  HANDLE n3 = RequestDeviceNotifications(nullptr, q3, TRUE);
  EXPECT_EQ(Hex(Read(q3, 0)), Hex(Detail("DSK2:", true)));
  EXPECT_EQ(Read(q3, 0), "") << "the snapshot and the notices before it never both arrive";
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"dsk2:", false));
  EXPECT_EQ(Hex(Read(q3, 0)), Hex(Detail("dsk2:", false)));
  EXPECT_EQ(Hex(Read(q, 0)), Hex(Detail("dsk2:", false)));
  EXPECT_TRUE(platform::AttachedDevices().empty()) << "names compare without case";

  EXPECT_FALSE(platform::test::InjectDeviceNotification(u"", true));
  EXPECT_FALSE(platform::test::InjectDeviceNotification(std::u16string(64, u'A'), true));
  for (HANDLE h : {n, n2, n3}) StopDeviceNotifications(h);
  for (HANDLE h : {q, q2, q3}) CloseMsgQueue(h);
}

TEST_F(DevNotifyTest, QueueLimits) {
  HANDLE small = Queue(30);
  HANDLE one = Queue(96, 0, 1);
  HANDLE full = Queue();
  std::vector<HANDLE> requests;
  for (HANDLE q : {small, one, full}) requests.push_back(RequestDeviceNotifications(nullptr, q, FALSE));
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"COM4:", true));
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"COM5:", true));

  DWORD error = 0;
  EXPECT_EQ(Read(small, 0, &error), "") << "a 40-byte notice does not fit messages of 30 bytes";
  EXPECT_EQ(Hex(Read(one, 0)), Hex(Detail("COM4:", true)));
  EXPECT_EQ(Read(one, 0, &error), "") << "the queue held one message: the second was lost";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));

  std::string part = Read(full, 0, &error, 20);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(Hex(part), Hex(Detail("COM4:", true).substr(0, 20))) << "the start of the message";
  EXPECT_EQ(Hex(Read(full, 0)), Hex(Detail("COM5:", true))) << "the cut message is gone";

  struct Bad {
    const char* name;
    MSGQUEUEOPTIONS options;
    bool named;
    DWORD error;
  };
  const Bad bad[] = {
      {"no message size", {sizeof(MSGQUEUEOPTIONS), 0, 0, 0, TRUE}, false, ERROR_INVALID_PARAMETER},
      {"write end", {sizeof(MSGQUEUEOPTIONS), 0, 0, 96, FALSE}, false, ERROR_INVALID_PARAMETER},
      {"short options", {4, 0, 0, 96, TRUE}, false, ERROR_INVALID_PARAMETER},
      {"a name", {sizeof(MSGQUEUEOPTIONS), 0, 0, 96, TRUE}, true, ERROR_NOT_SUPPORTED},
  };
  for (Bad b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateMsgQueue(b.named ? u"Q" : nullptr, &b.options), nullptr) << b.name;
    EXPECT_EQ(GetLastError(), b.error) << b.name;
  }
  EXPECT_EQ(RequestDeviceNotifications(nullptr, requests[0], TRUE), nullptr) << "not a queue";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : requests) StopDeviceNotifications(h);
}

TEST_F(DevNotifyTest, AQueueWithoutWritersIsBroken) {
  platform::test::UseManualClock(1700000000000LL, 1000);
  HANDLE q = Queue();
  DWORD error = 0;
  EXPECT_EQ(Read(q, 3000, &error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
  EXPECT_EQ(GetTickCount(), 1000u) << "fails at once";
  HANDLE tolerant = Queue(96, MSGQUEUE_ALLOW_BROKEN);
  EXPECT_EQ(Read(tolerant, 500, &error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 1500u);

  HANDLE n = RequestDeviceNotifications(nullptr, q, FALSE);
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"PIO1:", true));
  std::string got;
  DWORD threadError = 0;
  platform::test::SetClockAutoJump(false);
  HANDLE reader = velk::test::StartThread([&] {
    Read(q, INFINITE);                     // the queued notice
    got = Read(q, INFINITE, &threadError);  // blocks until the request stops
    return 0u;
  });
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  EXPECT_TRUE(StopDeviceNotifications(n));
  ASSERT_EQ(WaitForSingleObject(reader, 5000), WAIT_OBJECT_0);
  CloseHandle(reader);
  EXPECT_EQ(got, "");
  EXPECT_EQ(threadError, static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED)) << "the last writer went";
  CloseMsgQueue(q);
  CloseMsgQueue(tolerant);
}

TEST_F(DevNotifyTest, ABlockedReaderWakesAtTheNotification) {
  HANDLE q = Queue();
  HANDLE n = RequestDeviceNotifications(nullptr, q, FALSE);
  std::string got;
  HANDLE reader = velk::test::StartThread([&] {
    got = Read(q, 10000);
    return 0u;
  });
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"DSK2:", true));
  ASSERT_EQ(WaitForSingleObject(reader, 5000), WAIT_OBJECT_0);
  CloseHandle(reader);
  EXPECT_EQ(Hex(got), Hex(Detail("DSK2:", true)));
  StopDeviceNotifications(n);
  CloseMsgQueue(q);
}

TEST_F(DevNotifyTest, NotificationsCrossTheDevicesProcesses) {
  HANDLE q = Queue();
  HANDLE n = RequestDeviceNotifications(nullptr, q, FALSE);
  {
    Peer sender({"send", "DSK2:", "1"});
    EXPECT_EQ(sender.Wait(), 0);
  }
  EXPECT_EQ(Hex(Read(q, 5000)), Hex(Detail("DSK2:", true))) << "sent by another process";
  EXPECT_EQ(platform::AttachedDevices(), std::vector<std::u16string>{u"DSK2:"}) << "one shared state";

  Peer listener({"listen", "2"});
  ASSERT_EQ(listener.ReadLine(), "ready");
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"COM4:", true));
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"DSK2:", false));
  EXPECT_EQ(listener.ReadLine(), "COM4: 1");
  EXPECT_EQ(listener.ReadLine(), "DSK2: 0");
  EXPECT_EQ(listener.Wait(), 0);
  EXPECT_EQ(Hex(Read(q, 0)), Hex(Detail("COM4:", true))) << "this process's own queues too";
  StopDeviceNotifications(n);
  CloseMsgQueue(q);
}

// A datagram "VDN1" | u64 seq | u8 attached | u32 type | u16 name length | UTF-16LE name, sent to
// this process's notification socket by a forked child, as uid `uid` (-1: the device's user).
bool SendRawNotice(int uid, const std::string& name) {
  std::string d = "VDN1";
  for (int i = 0; i < 8; ++i) d += i == 7 ? '\x10' : '\0';  // a sequence far ahead of the device's
  d += '\x01';
  d += std::string(4, '\0');
  d += static_cast<char>(name.size());
  d += '\0';
  for (char c : name) d += std::string{c, '\0'};
  // The socket's abstract name: the runtime folder's FNV-1a hash and the listener's pid.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : platform::RuntimeDir()) h = (h ^ c) * 1099511628211ull;
  char abstract[64];
  int n = std::snprintf(abstract, sizeof abstract, "velk-devnotify-%016llx-%ld", static_cast<unsigned long long>(h),
                        static_cast<long>(::getpid()));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, abstract, static_cast<size_t>(n));
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  pid_t child = ::fork();
  if (child == 0) {
    if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    bool sent = fd >= 0 && ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&addr), len) ==
                               static_cast<ssize_t>(d.size());
    ::_exit(sent ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DevNotifyTest, NoticesOfAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  HANDLE q = Queue();
  HANDLE n = RequestDeviceNotifications(nullptr, q, FALSE);
  while (!Read(q, 0).empty()) {
  }
  ASSERT_TRUE(SendRawNotice(65534, "EVIL1:")) << "the socket is reachable, so only the check keeps it out";
  ASSERT_TRUE(SendRawNotice(-1, "GOOD1:"));
  EXPECT_EQ(Hex(Read(q, 5000)), Hex(Detail("GOOD1:", true))) << "the stranger's notice came first";
  EXPECT_EQ(Read(q, 0), "");
  StopDeviceNotifications(n);
  CloseMsgQueue(q);
}

// WM_DEVICECHANGE as a window procedure sees it: the event and the bytes of the record.
struct Change {
  WPARAM event;
  std::string record;
};
std::vector<Change>& Changes() {
  static std::vector<Change> c;
  return c;
}
LRESULT CALLBACK ChangeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE) {
    auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    Changes().push_back(Change{wParam, std::string(reinterpret_cast<const char*>(hdr), hdr->dbch_size)});
    return TRUE;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}
HWND ChangeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ChangeProc;
  wc.lpszClassName = u"DevChange";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"DevChange", u"Velkaris", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(DevNotifyTest, WindowsOfTheDeviceGetTheBroadcast) {
  HWND w = ChangeWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"DSK2:", true, DBT_DEVTYP_VOLUME));
  ASSERT_EQ(Changes().size(), 1u) << "a window of the sending thread has it at once";
  EXPECT_EQ(Changes()[0].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
  EXPECT_EQ(Hex(Changes()[0].record),
            "1e 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 44 00 53 00 4b 00 32 00 3a 00 00 00");

  {
    Peer sender({"send", "COM0:", "0"});
    EXPECT_EQ(sender.Wait(), 0);
  }
  for (int i = 0; i < 500 && Changes().size() < 2; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  ASSERT_EQ(Changes().size(), 2u) << "from another process";
  EXPECT_EQ(Changes()[1].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
  EXPECT_EQ(Hex(Changes()[1].record), "18 00 00 00 03 00 00 00 00 00 00 00 43 00 4f 00 4d 00 30 00 3a 00 00 00");
  DestroyWindow(w);
}

TEST(DeviceBroadcastTest, RecordsCarryTheNameAtTheirOffset) {
  auto port = platform::MakeDeviceBroadcast(u"DSK2:", DBT_DEVTYP_PORT);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(port.data()), port.size())),
            "18 00 00 00 03 00 00 00 00 00 00 00 44 00 53 00 4b 00 32 00 3a 00 00 00");
  auto volume = platform::MakeDeviceBroadcast(u"DSK2:", DBT_DEVTYP_VOLUME);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(volume.data()), volume.size())),
            "1e 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 44 00 53 00 4b 00 32 00 3a 00 00 00");
}

}  // namespace
