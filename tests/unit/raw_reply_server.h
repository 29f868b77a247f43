// A loopback server that answers every request with the same raw bytes (or the first request with one reply
// and the later ones with another), well-formed HTTP or not, then closes the connection. It reads each
// request's head first, so the client has sent all of it before any reply byte. One connection at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace valdrune::testing_support {

struct RawReply {
  std::string bytes;
  std::size_t write_size = 0;  // bytes per write; 0 writes all at once
  std::string repeated{};      // after the bytes, sent again and again until the client goes
  std::string then{};          // the bytes for every later request, when not empty
};

class RawReplyServer {
 public:
  explicit RawReplyServer(RawReply reply = {});
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The reply for the requests that come after this call.
  void set_reply(RawReply reply);

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  RawReply reply_;
  bool answered_ = false;  // the current reply's first request has been answered
  std::thread thread_;
};

}  // namespace valdrune::testing_support
