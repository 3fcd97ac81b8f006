// A connection a simulated server holds, served on its own thread, and the end of them all.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velk::sim {

struct ServedConnection {
  uint64_t id = 0;
  std::mutex mu;  // guards fd: writes, shutdown and close
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

// Joins and drops the connections whose threads ended, so a long run does not gather threads.
// The caller holds the lock that guards `conns`.
template <class C>
void ReapEndedConnections(std::vector<std::shared_ptr<C>>& conns) {
  for (auto it = conns.begin(); it != conns.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = conns.erase(it);
    } else {
      ++it;
    }
  }
}

// Takes every connection out of `conns` (under `mu`), shuts its socket down so that its thread
// leaves its read, and joins the threads. The accept loop must have ended first.
// shutdown(2) both ways; the header stays free of the host's socket declarations, which the
// platform layer's own stand in for where tests include both.
void ShutdownBothWays(int fd);

template <class C>
void EndConnections(std::mutex& mu, std::vector<std::shared_ptr<C>>& conns) {
  std::vector<std::shared_ptr<C>> ending;
  {
    std::lock_guard<std::mutex> lock(mu);
    ending.swap(conns);
  }
  for (auto& c : ending) {
    std::lock_guard<std::mutex> lock(c->mu);
    if (c->fd >= 0) ShutdownBothWays(c->fd);
  }
  for (auto& c : ending)
    if (c->thread.joinable()) c->thread.join();
}

}  // namespace velk::sim
