/*
 * Starts child processes with chosen descriptors, reads their output by line and ends them, using
 * deadlines on the steady clock. The ChildProcess constructor makes the pipes and calls
 * SpawnChildWithInput; Line collects output in buf_, and WaitForLine compares what Line hands out.
 * Exited and Kill reap through ReapChild and then set pid_ to -1, so no later signal can reach a
 * process that got the same number. Output must be read while the child runs, since a full pipe
 * blocks it.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace velk::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<std::string> Environment(const ChildEnv& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    // The "=" is part of the comparison, so setting VELK_ROOT does not drop a variable named
    // VELK_ROOT2.
    for (const auto& kv : env) replaced |= std::strncmp(*e, (kv.first + "=").c_str(), kv.first.size() + 1) == 0;
    if (!replaced) out.push_back(*e);
  }
  for (const auto& kv : env) out.push_back(kv.first + "=" + kv.second);
  return out;
}

}  // namespace

pid_t SpawnChild(std::vector<std::string> argv, const ChildEnv& env, int stdoutFd, const std::string& stderrPath,
                 int extraFd, int extraAs) {
  return SpawnChildWithInput(std::move(argv), env, -1, stdoutFd, stderrPath, extraFd, extraAs);
}

pid_t SpawnChildWithInput(std::vector<std::string> argv, const ChildEnv& env, int stdinFd, int stdoutFd,
                          const std::string& stderrPath, int extraFd, int extraAs) {
  if (argv.empty()) return -1;
  std::vector<std::string> environment = Environment(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // dup2 gives a copy without the close-on-exec flag, so the constructor's pipes reach the child
  // only as descriptors 0 and 1.
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, extraAs);
  // These arrays only point into argv and environment, which must stay unchanged until the spawn
  // call returns.
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

bool ReapChild(pid_t pid, int realMs, int* code) {
  const auto until = Clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    int status = 0;
    // The child is looked at before the deadline, so realMs = 0 still checks once. A pid that is
    // no child of this process, or was reaped before, gives false when the time is up.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void StopChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!ReapChild(pid, 5000, nullptr)) {
    ::kill(pid, SIGKILL);
    ReapChild(pid, 5000, nullptr);
  }
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const ChildEnv& env, const std::string& stderrPath,
                           bool pipeInput) {
  int out[2], in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (pipeInput && ::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  pid_ = SpawnChildWithInput(std::move(argv), env, in[0], out[1], stderrPath, -1, -1);
  ::close(out[1]);
  // The parent gives up the child's pipe ends. If out[1] stayed open here, Line would never see
  // the end of the output.
  if (in[0] >= 0) ::close(in[0]);
  fd_ = out[0];
  in_ = in[1];
}

ChildProcess::~ChildProcess() {
  // Closed before the signal, so a child waiting for input sees its end.
  CloseInput();
  if (pid_ > 0) StopChild(pid_);
  if (fd_ >= 0) ::close(fd_);
}

std::string ChildProcess::Line(int realMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    // The buffer comes first: after one read of "a\nb\n" the second line is returned without
    // polling, even with no time left. Text without a line end stays in buf_ and is never
    // returned.
    size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      seen_.push_back(line);
      return line;
    }
    pollfd p{fd_, POLLIN, 0};
    const int left = MsLeft(until);
    if (fd_ < 0 || left == 0 || ::poll(&p, 1, left) <= 0) return "";
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return "";
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForLine(const std::string& line, int realMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    // Line returns "" for an empty line as well as for a timeout or the end. Only a real line
    // makes seen_ grow.
    const size_t before = seen_.size();
    std::string got = Line(MsLeft(until));
    if (seen_.size() == before) return false;  // its end, or out of time
    if (got == line) return true;
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool ChildProcess::Exited() {
  if (pid_ <= 0) return true;
  if (!ReapChild(pid_, 0, &code_)) return false;
  pid_ = -1;
  exited_ = true;
  return true;
}

bool ChildProcess::Wait(int realMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(realMs);
  while (!Exited()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ReapChild(pid_, 5000, &code_);
  pid_ = -1;
  exited_ = true;
}

}  // namespace velk::test
