// The gate between accepted connections and the worker threads. A connection gets a worker only
// once the head of a request (request line and headers) has arrived whole; until then, and while
// a kept-alive connection waits for its next request, it is parked in one epoll set with every
// other such connection. So a client that sends its headers a line at a time, or keeps connections open
// and idle, costs a file descriptor and a little memory, never a thread.
//
// Limits: the head must arrive within header_timeout of its first byte (of the accept for a new
// connection), an idle kept-alive connection is closed after idle_timeout, a head larger than
// max_header_bytes is refused (431), and one address may hold connections_per_address at once
// (more are answered 503 and closed at once; the service's log notes them, at most once a
// second). The body is read by the worker, under the deadline the server gives its stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cvl::service::http {

struct GateLimits {
  std::chrono::milliseconds header_timeout{10'000};
  std::chrono::milliseconds idle_timeout{10'000};
  std::size_t connections_per_address = 512;
  std::size_t max_header_bytes = 64 * 1024;
  std::size_t workers = 16;
};

// An accepted connection: its socket, the peer, and bytes read from it but not yet consumed.
struct GateConnection {
  int fd = -1;
  std::string address;
  int port = 0;
  std::string buffered;
  std::chrono::steady_clock::time_point deadline;
  bool idle = false;  // kept alive, waiting for its next request
};

class ConnectionGate {
 public:
  // Runs on a worker for a connection whose request head is in `buffered`; answers whether the
  // connection may carry another request (the gate then waits for it; else the gate closes it).
  using Serve = std::function<bool(GateConnection&)>;

  ConnectionGate(GateLimits limits, Serve serve);
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;
  ~ConnectionGate();

  // Takes an accepted socket (and closes it, when the gate is stopping or its address is full).
  void admit(int fd);
  // Closes the waiting connections, lets the workers finish the requests they hold, and joins.
  void stop();

 private:
  void gate_loop();
  void worker_loop();
  void readmit(GateConnection connection);
  void dispatch(GateConnection connection);
  void close_connection(GateConnection& connection);
  void wake();

  GateLimits limits_;
  Serve serve_;
  int wake_fd_ = -1;

  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<GateConnection> incoming_;  // admitted or returned, not yet parked
  std::map<std::string, std::size_t, std::less<>> open_per_address_;
  // Refusals (503) are noted in the service's log at most once a second, with their count.
  std::chrono::steady_clock::time_point refusal_noted_{};
  std::size_t refusals_unnoted_ = 0;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<GateConnection> jobs_;
  bool stopping_jobs_ = false;

  std::thread gate_thread_;
  std::vector<std::thread> workers_;
};

}  // namespace cvl::service::http
