// Programs run by a test as child processes on the test's device: they inherit VELK_ROOT and
// VELK_RUNTIME (plus what `env` sets over the environment). Every wait is bounded in real time,
// so a child that hangs fails the test instead of stopping it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace velk::test {

using ChildEnv = std::vector<std::pair<std::string, std::string>>;

// A child whose standard output is read line by line; its standard error goes to stderrPath
// (inherited when empty); with pipeInput its standard input is a pipe the test closes with
// CloseInput. Ended with SIGTERM, then SIGKILL, when the object goes and it still runs.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv, const ChildEnv& env = {}, const std::string& stderrPath = "",
                        bool pipeInput = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0 || exited_; }
  // The next line of its output (without the line end) within realMs; "" at its end or when
  // none came in time.
  std::string Line(int realMs);
  // Reads lines until one equals `line` (true) or realMs pass or the output ends (false); every
  // line read is kept in Seen().
  bool WaitForLine(const std::string& line, int realMs);
  const std::vector<std::string>& Seen() const { return seen_; }
  void CloseInput();
  // Waits up to realMs for the exit; its code in code() (-1 for a signal).
  bool Wait(int realMs);
  int code() const { return code_; }
  pid_t pid() const { return pid_; }
  // SIGKILL, then reaped.
  void Kill();

 private:
  bool Exited();

  pid_t pid_ = -1;
  bool exited_ = false;
  int fd_ = -1;
  int in_ = -1;
  int code_ = -1;
  std::string buf_;
  std::vector<std::string> seen_;
};

// The lower steps, for children that need another wiring: posix_spawnp of argv with `env` set
// over the environment, stdoutFd as standard output (kept when < 0), stderr appended to
// stderrPath (kept when empty) and extraFd as descriptor extraAs; -1 when it cannot start.
pid_t SpawnChild(std::vector<std::string> argv, const ChildEnv& env, int stdoutFd, const std::string& stderrPath,
                 int extraFd = -1, int extraAs = -1);
// The same with stdinFd as standard input (kept when < 0).
pid_t SpawnChildWithInput(std::vector<std::string> argv, const ChildEnv& env, int stdinFd, int stdoutFd,
                          const std::string& stderrPath, int extraFd = -1, int extraAs = -1);
// Waits up to realMs for the child's exit (0: only looks); its code in *code (-1 for a signal).
bool ReapChild(pid_t pid, int realMs, int* code);
// SIGTERM, up to 5 s, then SIGKILL.
void StopChild(pid_t pid);

}  // namespace velk::test
