/*
 * One gate thread and a pool of workers hand each connection to one another as a moved
 * GateConnection, so one thread owns it at a time. admit() puts a socket on incoming_ and wakes
 * the gate thread, which parks it until its head is whole and then queues it on jobs_; a worker
 * serves it and either readmits or closes it. mutex_ guards incoming_, stopping_, the refusal
 * figures and the counts per address, while jobs_mutex_ guards the queue and its own stop flag;
 * the two are not held together. The parked set is local to the gate thread and needs no lock.
 */
#include "http/connection_gate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <unordered_map>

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

// If the peer can't be read, address and port keep the caller's values. From admit() that is an
// empty address, so such sockets share one count.
void peer_of(int fd, std::string& address, int& port) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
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
  // The search covers everything buffered so far, so a terminator split over two reads is still
  // found.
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
    // Reading stops once the head is whole; the buffer may then already hold part of the body, and
    // the rest stays in the socket for the worker.
    if (head_complete(connection)) return ReadOutcome::HeadComplete;
    // The limit applies to a buffer that still has no terminator. At 65,536 bytes, 16 full chunks
    // reach it exactly and may go on; one more byte without a terminator gives TooLarge.
    if (connection.buffered.size() > max_header_bytes) return ReadOutcome::TooLarge;
  }
  return ReadOutcome::Waiting;
}

}  // namespace

ConnectionGate::ConnectionGate(GateLimits limits, Serve serve) : limits_(limits), serve_(std::move(serve)) {
  // Must exist before the gate thread starts, since gate_loop() registers it with epoll at once.
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gate_thread_ = std::thread([this] { gate_loop(); });
  for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.workers); ++i) {
    workers_.emplace_back([this] { worker_loop(); });
  }
}

// stop() joins the threads first, because the gate thread uses wake_fd_ until it ends.
ConnectionGate::~ConnectionGate() {
  stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Wakes that come before the gate thread reads the eventfd merge into one event. That is enough,
// since each pass takes the whole of incoming_.
void ConnectionGate::wake() {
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
    // Indexing creates a zero entry for a new address; the refusal path erases it again, so the
    // map keeps only addresses with open connections.
    std::size_t& open = open_per_address_[connection.address];
    if (!stopping_ && open < limits_.connections_per_address) {
      ++open;
      incoming_.push_back(std::move(connection));
      wake();
      return;
    }
    // Copied because the erase on the next line would leave `open` dangling.
    const std::size_t held = open;
    if (open == 0) open_per_address_.erase(connection.address);
    ++refusals_unnoted_;
    const auto now = Clock::now();
    // Refusals within a second of the last note are only counted. If one is noted and 40 follow at
    // once, the next refusal after the second is up prints 41.
    if (now - refusal_noted_ >= std::chrono::seconds(1)) {
      std::fprintf(stderr, "corvandel-service: refused %zu connection(s) with 503: %s (%zu open from %s)\n",
                   refusals_unnoted_, stopping_ ? "stopping" : "too many from one address", held,
                   connection.address.c_str());
      refusal_noted_ = now;
      refusals_unnoted_ = 0;
    }
  }
  // close_connection() is not used here: it would lower a count that was never raised for this
  // socket.
  send_and_forget(fd, kBusyAnswer);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// The connection still counts towards its address, so no limit is checked again. serve_ must have
// removed the request it answered from `buffered`, as whatever remains is taken for the start of
// the next one.
void ConnectionGate::readmit(GateConnection connection) {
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
  // With stopping_ set the gate thread may be gone, and nothing would park the connection. The
  // lock is released first because close_connection() takes mutex_ itself.
  close_connection(connection);
}

// Call without mutex_ held, and only for a connection admit() has counted. Setting fd to -1 makes
// a second call do nothing; otherwise it could close a reused descriptor number and lower the
// count twice.
void ConnectionGate::close_connection(GateConnection& connection) {
  if (connection.fd < 0) return;
  ::shutdown(connection.fd, SHUT_RDWR);
  ::close(connection.fd);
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

namespace {

// The connections waiting for a request's head, registered with one epoll set: a pass of the
// loop costs only the connections that have something to read, however many are parked idle.
// Deadlines are checked by a sweep, run when the nearest of them is due (at least once a second).
class ParkedConnections {
 public:
  explicit ParkedConnections(int wake_fd) : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)) {
    epoll_event event{.events = EPOLLIN, .data = {.fd = wake_fd}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd, &event);
  }
  ParkedConnections(const ParkedConnections&) = delete;
  ParkedConnections& operator=(const ParkedConnections&) = delete;
  ~ParkedConnections() { ::close(epoll_fd_); }

  // The registration is level-triggered, so bytes that reached the socket before this call are
  // still reported by the next wait().
  void park(GateConnection connection) {
    epoll_event event{.events = EPOLLIN, .data = {.fd = connection.fd}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, connection.fd, &event);
    note_deadline(connection.deadline);
    const int fd = connection.fd;
    parked_.insert_or_assign(fd, std::move(connection));
  }
  GateConnection* find(int fd) {
    const auto found = parked_.find(fd);
    return found == parked_.end() ? nullptr : &found->second;
  }
  // Stops watching the connection and hands it over (to a worker, or to be closed).
  GateConnection take(int fd) {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    // The descriptor must be parked, as an empty node has no mapped value to move out.
    auto node = parked_.extract(fd);
    return std::move(node.mapped());
  }
  void note_deadline(Clock::time_point deadline) { next_sweep_ = std::min(next_sweep_, deadline); }

  // Waits for sockets with something to read, until the next sweep is due.
  std::span<const epoll_event> wait() {
    // Rounded up so that 0.4 ms left waits 1 ms; rounded down it would be a timeout of 0, and the
    // loop would spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_sweep_ - Clock::now());
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000));
    const int ready = ::epoll_wait(epoll_fd_, events_.data(), static_cast<int>(events_.size()), timeout);
    // A failed wait, such as one interrupted by a signal, gives an empty span. The span points
    // into events_ and holds until the next wait().
    return {events_.data(), static_cast<std::size_t>(std::max(ready, 0))};
  }
  // The connections whose deadline has passed, taken out; none when no sweep is due yet.
  std::vector<GateConnection> take_expired(Clock::time_point now) {
    std::vector<GateConnection> expired;
    if (now < next_sweep_) return expired;
    // Starts at the latest allowed time and is pulled forward by the deadlines that remain: with
    // one 0.3 s away and one 9 s away, the next sweep is in 0.3 s.
    next_sweep_ = now + std::chrono::seconds(1);
    std::vector<int> due;
    for (const auto& [fd, connection] : parked_) {
      if (now >= connection.deadline) {
        due.push_back(fd);
      } else {
        next_sweep_ = std::min(next_sweep_, connection.deadline);
      }
    }
    // Taken out in a second pass, because take() erases from parked_ and would break the loop over
    // it.
    for (const int fd : due) expired.push_back(take(fd));
    return expired;
  }
  std::vector<GateConnection> take_all() {
    std::vector<GateConnection> all;
    while (!parked_.empty()) all.push_back(take(parked_.begin()->first));
    return all;
  }

 private:
  int epoll_fd_;
  std::unordered_map<int, GateConnection> parked_;
  std::array<epoll_event, 256> events_{};
  Clock::time_point next_sweep_ = Clock::now() + std::chrono::seconds(1);
};

}  // namespace

void ConnectionGate::gate_loop() {
  ParkedConnections parked(wake_fd_);
  std::vector<GateConnection> arrived;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // `arrived` is empty here, so the swap leaves incoming_ empty and holds the lock only
      // briefly.
      arrived.swap(incoming_);
    }
    for (auto& connection : arrived) {
      // A returned connection may hold the whole next request already (pipelining).
      if (head_complete(connection)) {
        dispatch(std::move(connection));
      } else {
        parked.park(std::move(connection));
      }
    }
    arrived.clear();

    const auto ready = parked.wait();
    const auto now = Clock::now();
    for (const epoll_event& event : ready) {
      if (event.data.fd == wake_fd_) {
        // Reading resets the counter; without it epoll would report the eventfd on every wait and
        // the loop would never rest.
        std::uint64_t count = 0;
        (void)::read(wake_fd_, &count, sizeof count);
        continue;
      }
      GateConnection* connection = parked.find(event.data.fd);
      if (connection == nullptr) continue;
      // Noted before the read, to recognise the first byte of a next request. With both timeouts
      // at 10 s, an idle connection whose first byte comes after 9 s is then due at 19 s, and
      // later bytes don't extend that.
      const bool was_empty = connection->buffered.empty();
      const ReadOutcome outcome = read_available(*connection, limits_.max_header_bytes);
      switch (outcome) {
        // take() removes the map entry, so `connection` must not be used after it.
        case ReadOutcome::HeadComplete: dispatch(parked.take(event.data.fd)); break;
        case ReadOutcome::Closed: {
          GateConnection closed = parked.take(event.data.fd);
          close_connection(closed);
          break;
        }
        case ReadOutcome::TooLarge: {
          GateConnection refused = parked.take(event.data.fd);
          send_and_forget(refused.fd, kHeadTooLarge);
          close_connection(refused);
          break;
        }
        case ReadOutcome::Waiting:
          // The next request of a kept-alive connection has begun: it has header_timeout to finish.
          if (was_empty && !connection->buffered.empty() && connection->idle) {
            connection->idle = false;
            connection->deadline = now + limits_.header_timeout;
            parked.note_deadline(connection->deadline);
          }
          break;
      }
    }
    // Swept after the reads, so a head completed in this pass is dispatched even if its deadline
    // has just passed.
    for (auto& connection : parked.take_expired(now)) {
      // Only a connection that has sent part of a head gets the 408; a silent one is closed
      // without an answer.
      if (!connection.buffered.empty()) send_and_forget(connection.fd, kHeadTooSlow);
      close_connection(connection);
    }
  }
  for (auto& connection : parked.take_all()) close_connection(connection);
  // Sockets that arrived after the last swap. Nothing is added once stopping_ is set, so this list
  // is final.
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
      // The wait ended with no job, so the workers are stopping. Jobs still queued at that point
      // are served first.
      if (jobs_.empty()) return;
      connection = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with no lock held, so a slow request holds up only this worker. An exception leaving
    // serve_ would end the process.
    const bool keep = serve_(connection);
    if (keep) {
      readmit(std::move(connection));
    } else {
      close_connection(connection);
    }
  }
}

// The order matters: the gate thread is joined before stopping_jobs_ is set, so no job can be
// queued after the workers have left. A worker must not call this, as it would join itself.
void ConnectionGate::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake();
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
