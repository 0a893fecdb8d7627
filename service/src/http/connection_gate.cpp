/*
 * Holds accepted sockets until a full request head has arrived and only then hands them to a
 * worker, so a slow or idle client takes a poll slot rather than a thread. admit() and readmit()
 * queue connections in incoming_, the gate thread polls them and moves the ready ones to jobs_,
 * and a worker serves one, then returns or closes it. mutex_ guards incoming_, the counts per
 * address and stopping_; jobs_mutex_ guards jobs_ and stopping_jobs_. A connection counted in
 * admit() must end in close_connection(), which gives the count back.
 */
#include "http/connection_gate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace cvl::service::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\nRetry-After: 5\r\n\r\n";
constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kHeadTooSlow = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// Best effort, never blocking: the connection is closed right after.
void send_and_forget(int fd, std::string_view answer) {
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void peer_of(int fd, std::string& address, int& port) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // On failure the address and port keep what they held.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    ::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size());
    port = ntohs(v4->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text.data(), text.size());
    port = ntohs(v6->sin6_port);
  }
  address = text.data();
}

bool head_complete(const GateConnection& connection) {
  // Searches the whole buffer, not just the newest chunk, so an end marker split across two reads
  // is found.
  return connection.buffered.find(kHeadEnd) != std::string::npos;
}

enum class ReadOutcome { Waiting, HeadComplete, Closed, TooLarge };

// Reads what has arrived, without blocking.
ReadOutcome read_available(GateConnection& connection, std::size_t max_header_bytes) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::recv(connection.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n == 0) return ReadOutcome::Closed;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return ReadOutcome::Closed;
    }
    connection.buffered.append(chunk.data(), static_cast<std::size_t>(n));
    // The end is tested before the size, so a head completed by the chunk that crosses the limit
    // is still accepted. Bytes after the head stay in the buffer for whoever serves the
    // connection.
    if (head_complete(connection)) return ReadOutcome::HeadComplete;
    if (connection.buffered.size() > max_header_bytes) return ReadOutcome::TooLarge;
  }
  return ReadOutcome::Waiting;
}

int poll_timeout_ms(const std::vector<GateConnection>& waiting, Clock::time_point now) {
  auto timeout = std::chrono::milliseconds(1000);
  for (const auto& connection : waiting) {
    // Rounded up so that 0.4 ms left waits 1 ms instead of spinning on a zero timeout. A deadline
    // already past is raised to zero, because a negative timeout makes poll wait without end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now);
    timeout = std::min(timeout, std::max(left, std::chrono::milliseconds(0)));
  }
  return static_cast<int>(timeout.count());
}

}  // namespace

ConnectionGate::ConnectionGate(GateLimits limits, Serve serve) : limits_(limits), serve_(std::move(serve)) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gate_thread_ = std::thread([this] { gate_loop(); });
  // At least one worker runs even when the limit says zero; without it dispatched connections
  // would never be served.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.workers); ++i) {
    workers_.emplace_back([this] { worker_loop(); });
  }
}

ConnectionGate::~ConnectionGate() {
  // The threads are joined before the descriptor is closed, since the gate thread polls it and
  // workers write to it through readmit().
  stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ConnectionGate::wake() {
  // An eventfd adds eight-byte counts, so several wakes before the gate reads merge into one; that
  // loses nothing, as the gate takes all of incoming_ at once.
  const std::uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
}

void ConnectionGate::admit(int fd) {
  GateConnection connection;
  connection.fd = fd;
  peer_of(fd, connection.address, connection.port);
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  connection.deadline = Clock::now() + limits_.header_timeout;
  {
    std::lock_guard lock(mutex_);
    std::size_t& open = open_per_address_[connection.address];
    // Checking stopping_ and queueing under one lock means a connection is either queued in time
    // for the gate thread to close it or refused here.
    if (!stopping_ && open < limits_.connections_per_address) {
      ++open;
      incoming_.push_back(std::move(connection));
      wake();
      return;
    }
    // The lookup above created an entry for a new address; a refusal must not leave it behind at
    // zero.
    if (open == 0) open_per_address_.erase(connection.address);
  }
  send_and_forget(fd, kBusyAnswer);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

void ConnectionGate::readmit(GateConnection connection) {
  // Leftover bytes mean the next request has already begun, so it gets the header timeout. The
  // address count is not raised again: it is still held from admit().
  connection.idle = connection.buffered.empty();
  connection.deadline = Clock::now() + (connection.idle ? limits_.idle_timeout : limits_.header_timeout);
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      incoming_.push_back(std::move(connection));
      wake();
      return;
    }
  }
  // Called after the block has released mutex_, because close_connection() locks it itself.
  close_connection(connection);
}

void ConnectionGate::close_connection(GateConnection& connection) {
  if (connection.fd < 0) return;
  ::shutdown(connection.fd, SHUT_RDWR);
  ::close(connection.fd);
  // Makes a second call return at the top, so the address count is not lowered twice.
  connection.fd = -1;
  std::lock_guard lock(mutex_);
  const auto found = open_per_address_.find(connection.address);
  if (found != open_per_address_.end() && --found->second == 0) open_per_address_.erase(found);
}

void ConnectionGate::dispatch(GateConnection connection) {
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(connection));
  }
  jobs_ready_.notify_one();
}

void ConnectionGate::gate_loop() {
  std::vector<GateConnection> waiting;
  std::vector<pollfd> polled;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      for (auto& connection : incoming_) waiting.push_back(std::move(connection));
      incoming_.clear();
    }
    // A returned connection may hold the whole next request already (pipelining).
    for (std::size_t i = 0; i < waiting.size();) {
      if (!head_complete(waiting[i])) {
        ++i;
        continue;
      }
      dispatch(std::move(waiting[i]));
      // The last entry fills the gap and i stays put, so the moved entry is checked too. Order in
      // waiting carries no meaning.
      waiting[i] = std::move(waiting.back());
      waiting.pop_back();
    }

    // Slot 0 is the wake descriptor, so waiting[i] matches polled[i + 1]; waiting must not change
    // until the pass below is done.
    polled.assign(1, pollfd{wake_fd_, POLLIN, 0});
    for (const auto& connection : waiting) polled.push_back(pollfd{connection.fd, POLLIN, 0});
    const int timeout = poll_timeout_ms(waiting, Clock::now());
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) continue;
    if (polled[0].revents & POLLIN) {
      // Reading resets the counter; otherwise every later poll would return at once.
      std::uint64_t count = 0;
      (void)::read(wake_fd_, &count, sizeof count);
    }

    const auto now = Clock::now();
    std::vector<GateConnection> still;
    still.reserve(waiting.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      GateConnection& connection = waiting[i];
      ReadOutcome outcome = ReadOutcome::Waiting;
      // Any event counts, hang-ups and errors included; the read then reports them as Closed.
      if (polled[i + 1].revents != 0) {
        const bool was_empty = connection.buffered.empty();
        outcome = read_available(connection, limits_.max_header_bytes);
        // The next request of a kept-alive connection has begun: it has header_timeout to finish.
        if (outcome == ReadOutcome::Waiting && was_empty && !connection.buffered.empty() && connection.idle) {
          connection.idle = false;
          connection.deadline = now + limits_.header_timeout;
        }
      }
      switch (outcome) {
        case ReadOutcome::HeadComplete: dispatch(std::move(connection)); continue;
        case ReadOutcome::Closed: close_connection(connection); continue;
        case ReadOutcome::TooLarge:
          send_and_forget(connection.fd, kHeadTooLarge);
          close_connection(connection);
          continue;
        case ReadOutcome::Waiting: break;
      }
      // Checked after reading, so a head completed in this round beats its deadline. A connection
      // that has sent nothing is closed without an answer.
      if (now >= connection.deadline) {
        if (!connection.buffered.empty()) send_and_forget(connection.fd, kHeadTooSlow);
        close_connection(connection);
        continue;
      }
      still.push_back(std::move(connection));
    }
    waiting = std::move(still);
  }
  for (auto& connection : waiting) close_connection(connection);
  std::vector<GateConnection> left;
  {
    std::lock_guard lock(mutex_);
    left = std::move(incoming_);
    incoming_.clear();
  }
  for (auto& connection : left) close_connection(connection);
}

void ConnectionGate::worker_loop() {
  for (;;) {
    GateConnection connection;
    {
      std::unique_lock lock(jobs_mutex_);
      jobs_ready_.wait(lock, [this] { return !jobs_.empty() || stopping_jobs_; });
      // Reached with an empty queue only when stopping, so jobs already dispatched are still
      // served before the worker leaves.
      if (jobs_.empty()) return;
      connection = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const bool keep = serve_(connection);
    if (keep) {
      readmit(std::move(connection));
    } else {
      close_connection(connection);
    }
  }
}

void ConnectionGate::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake();
  // The gate thread must be gone before the workers are told to stop: it can still dispatch until
  // then, and a job queued after the workers left would never be served or closed.
  if (gate_thread_.joinable()) gate_thread_.join();
  {
    std::lock_guard lock(jobs_mutex_);
    stopping_jobs_ = true;
  }
  jobs_ready_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace cvl::service::http
