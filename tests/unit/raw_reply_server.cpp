/*
 * Runs a loopback TCP server on its own thread that answers every connection with a scripted
 * RawReply, whatever was asked. The constructor binds a free port and starts serve, which accepts
 * one connection at a time and hands it to answer. set_reply swaps the reply from the test thread
 * under the mutex, and the destructor ends the loop by shutting the listener down.
 */
#include "raw_reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace valdrune::testing_support {
namespace {

bool send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE that
    // would kill the test process.
    ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may take fewer bytes than offered, so the rest goes on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

RawReplyServer::RawReplyServer(RawReply reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left zero so the kernel picks a free one, read back by getsockname.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener_, 64) != 0)
    throw std::runtime_error("raw reply server: cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  // Started last, so serve finds listener_ and port_ already set.
  thread_ = std::thread(&RawReplyServer::serve, this);
}

RawReplyServer::~RawReplyServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
  // Joined before close so the thread never uses a closed descriptor.
  thread_.join();
  ::close(listener_);
}

void RawReplyServer::set_reply(RawReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
  // The next connection again gets the new reply itself rather than its then.
  answered_ = false;
}

void RawReplyServer::serve() {
  while (!stopping_) {
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // Any other failure, including the one the destructor's shutdown causes, ends the thread.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    answer(connection);
    ::close(connection);
  }
}

void RawReplyServer::answer(int connection) {
  // Only a client that hangs would make these matter; they keep the server from hanging with it.
  timeval patience{30, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  int one = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  std::string request;
  char buffer[4096];
  // Reads only up to the end of the request headers, capped at 64 KiB; a client that closes first
  // gets no answer.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  RawReply reply;
  {
    std::lock_guard lock(mutex_);
    reply = reply_;
    // exchange yields false only for the first connection since construction or set_reply; later
    // ones get then whenever it is set.
    if (std::exchange(answered_, true) && !reply.then.empty()) reply = {std::move(reply.then)};
  }
  std::string_view rest = reply.bytes;
  // A write_size of 0 sends bytes in one piece; otherwise each slice goes to send separately with
  // TCP_NODELAY set, e.g. 10 bytes with write_size 4 go as 4, 4, 2.
  std::size_t step = reply.write_size == 0 ? rest.size() : reply.write_size;
  while (!rest.empty()) {
    if (!send_all(connection, rest.substr(0, step))) return;
    rest.remove_prefix(std::min(step, rest.size()));
  }
  if (!reply.repeated.empty()) {
    // Streams repeated until the client stops reading or the server is being destroyed.
    while (!stopping_ && send_all(connection, reply.repeated)) {
    }
  }
  // The whole request has been read, so closing sends the end of the stream rather than a reset.
  ::shutdown(connection, SHUT_WR);
}

}  // namespace valdrune::testing_support
