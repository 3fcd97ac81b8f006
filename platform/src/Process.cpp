// Processes started from device paths.
//
// Each child has a ProcessObject (both handles of PROCESS_INFORMATION refer to it) and a reaper
// thread of its own that blocks until the child ends, reaps it and signals the object, so no
// zombie stays behind whether or not anyone waits or closes the handles. The reaper first waits
// without reaping (WNOWAIT) and reaps under the object's mutex, so TerminateProcess, which signals
// under the same mutex, can never hit a reused pid.
#include "platform/process.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "Handles.h"
#include "PathMap.h"
#include "Utf.h"
#include "Wait.h"
#include "platform/device.h"

extern char** environ;

namespace {

// The device runs any file that is a program, whatever wrote it: a host binary or a script here.
// Files the layer writes (an unpacked update, say) carry no run bit, so a program gets one.
bool IsProgram(const platform::detail::MappedPath& m) {
  int fd = platform::detail::OpenEntry(m, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  bool program = (n >= 2 && head[0] == '#' && head[1] == '!') ||
                 (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
  struct stat st;
  if (program && ::fstat(fd, &st) == 0 && !(st.st_mode & S_IXUSR)) program = ::fchmod(fd, st.st_mode | S_IXUSR) == 0;
  ::close(fd);
  return program;
}

}  // namespace

namespace {

using platform::detail::KernelLock;

class ProcessObject : public platform::detail::SignalObject {
 public:
  // pid 0: a stand-in for a recorded launch, which ends only by TerminateProcess.
  explicit ProcessObject(pid_t pid) : pid_(pid) {}

  bool WatchesOutsideLocked() const override { return pid_ != 0 && !signaled_; }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(mu_);
    return ended_ ? exitCode_ : STILL_ACTIVE;
  }

  // False when the process had ended already.
  bool Terminate(UINT code) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (ended_) return false;
      if (terminating_) return true;  // killed already, not yet reaped
      if (pid_ == 0) {
        ended_ = true;
        exitCode_ = code;
      } else {
        if (::kill(pid_, SIGKILL) != 0) return false;
        terminating_ = true;
        terminateCode_ = code;
      }
    }
    if (pid_ == 0) Set();
    return true;
  }

  // The reaper thread's body.
  void Reap() {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    {
      std::lock_guard<std::mutex> lock(mu_);
      int status = 0;
      pid_t got;
      do {
        got = ::waitpid(pid_, &status, 0);
      } while (got < 0 && errno == EINTR);
      if (got == pid_ && WIFEXITED(status)) {
        exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
      } else if (got == pid_ && WIFSIGNALED(status)) {
        // A process we killed ends with the code TerminateProcess gave; one that exited by itself
        // just before keeps its own.
        exitCode_ = (terminating_ && WTERMSIG(status) == SIGKILL) ? terminateCode_
                                                                  : 128u + static_cast<DWORD>(WTERMSIG(status));
      } else {
        exitCode_ = 0;  // reaped by someone else (SIGCHLD ignored): its code is lost
      }
      ended_ = true;
    }
    Set();
  }

 private:
  const pid_t pid_;
  std::mutex mu_;
  bool ended_ = false;
  bool terminating_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD terminateCode_ = 0;
};

struct Recorder {
  std::mutex mu;
  bool on = false;
  std::vector<platform::test::ProcessLaunch> launches;
  DWORD nextFakeId = 0x40000000;  // far from real pids
};

Recorder& TheRecorder() {
  static Recorder* r = new Recorder;
  return *r;
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// The command line split into arguments by the Windows rules: blanks separate; quotes group;
// 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote;
// "" inside quotes is a literal quote.
std::vector<std::u16string> SplitCommandLine(const std::u16string& s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size()) return out;
    std::u16string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) {
      if (s[i] == u'\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == u'\\') ++n, ++i;
        if (i < s.size() && s[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) arg += u'"', ++i;
        } else {
          arg.append(n, u'\\');
        }
      } else if (s[i] == u'"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    out.push_back(std::move(arg));
  }
}

// Windows runs "x" as "x.exe" when the name has no extension.
std::u16string WithExtension(std::u16string path) {
  size_t base = path.find_last_of(u"\\/");
  base = base == std::u16string::npos ? 0 : base + 1;
  if (path.find(u'.', base) == std::u16string::npos) path += u".exe";
  return path;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "VELK_ROOT=", 10) == 0 || std::strncmp(*e, "VELK_RUNTIME=", 13) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back("VELK_ROOT=" + platform::DeviceRoot());
  env.push_back("VELK_RUNTIME=" + platform::RuntimeDir());
  return env;
}

// Starts the host file; 0 with *pid set, or a Win32 error.
DWORD Spawn(const std::string& host, const std::vector<std::u16string>& args, pid_t* pid) {
  std::vector<std::string> argvStore{host};
  for (const auto& a : args) argvStore.push_back(platform::detail::Utf16ToUtf8(a.data(), a.size()));
  std::vector<std::string> envStore = ChildEnvironment();
  std::vector<char*> argv, envp;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child gets no descriptor of ours beyond the standard three (sockets, lock files).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = ::posix_spawn(pid, host.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  switch (rc) {
    case 0: return 0;
    case ENOEXEC:
    case ENOENT:  // the file exists: its interpreter does not
    case ELOOP: return ERROR_BAD_EXE_FORMAT;
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

void Fill(LPPROCESS_INFORMATION pi, const std::shared_ptr<ProcessObject>& obj, DWORD id) {
  pi->hProcess = platform::detail::AddHandle(obj);
  pi->hThread = platform::detail::AddHandle(obj);
  pi->dwProcessId = id;
  pi->dwThreadId = id;  // a Linux process's first thread has the process's id
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpProcessInformation || ((!lpApplicationName || !*lpApplicationName) && !lpCommandLine))
    return Fail(ERROR_INVALID_PARAMETER);
  {
    Recorder& r = TheRecorder();
    std::unique_lock<std::mutex> lock(r.mu);
    if (r.on) {
      platform::test::ProcessLaunch launch;
      if (lpApplicationName) launch.application = lpApplicationName;
      if (lpCommandLine) launch.commandLine = std::u16string(lpCommandLine);
      r.launches.push_back(std::move(launch));
      DWORD id = r.nextFakeId++;
      lock.unlock();
      Fill(lpProcessInformation, std::make_shared<ProcessObject>(0), id);
      return TRUE;
    }
  }

  std::vector<std::u16string> args = SplitCommandLine(lpCommandLine ? lpCommandLine : u"");
  std::u16string program;
  if (lpApplicationName && *lpApplicationName) {
    program = lpApplicationName;
  } else {
    if (args.empty()) return Fail(ERROR_INVALID_PARAMETER);
    program = args.front();
    args.erase(args.begin());
  }
  platform::detail::MappedPath mapped;
  if (!platform::detail::MapDevicePath(WithExtension(program), mapped)) return FALSE;  // its error is set
  if (!mapped.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (mapped.isDir) return Fail(ERROR_ACCESS_DENIED);
  if (!IsProgram(mapped)) return Fail(ERROR_BAD_EXE_FORMAT);

  pid_t pid = 0;
  if (DWORD e = Spawn(mapped.host, args, &pid)) return Fail(e);
  auto obj = std::make_shared<ProcessObject>(pid);
  std::thread([obj] { obj->Reap(); }).detach();
  Fill(lpProcessInformation, obj, static_cast<DWORD>(pid));
  return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto obj = platform::detail::LookupAs<ProcessObject>(hProcess);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  return obj->Terminate(uExitCode) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) return Fail(ERROR_INVALID_PARAMETER);
  auto obj = platform::detail::LookupAs<ProcessObject>(hProcess);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  *lpExitCode = obj->ExitCode();
  return TRUE;
}

namespace platform::test {

void RecordProcessLaunches(bool on) {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mu);
  r.on = on;
}

std::vector<ProcessLaunch> TakeProcessLaunches() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mu);
  std::vector<ProcessLaunch> out;
  out.swap(r.launches);
  return out;
}

}  // namespace platform::test
