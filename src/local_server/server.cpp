#include "local_server/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <variant>

#include <fmt/format.h>
#include <microhttpd.h>

#include "base/locked.h"
#include "base/os_error.h"
#include "version.h"

namespace valdrune::local_server {

class ServerThread {
 public:
  ServerThread(std::filesystem::path root, RequestHandler handler)
      : root_(std::move(root)), handler_(std::move(handler)) {}
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  ~ServerThread() {
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  }

  std::expected<std::uint16_t, std::string> start();

 private:
  static MHD_Result on_access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* upload_data, std::size_t* upload_data_size,
                              void** request_state);
  static void on_log(void* cls, const char* format, va_list args);
  MHD_Result answer(MHD_Connection* connection, const char* method, const char* target);

  MHD_Daemon* daemon_ = nullptr;
  // Only the request thread reads it, so the lock is never contended.
  Locked<std::filesystem::path> root_;
  RequestHandler handler_;
  // The library tells why a start failed only through its log; after the start its messages are dropped.
  std::mutex log_mutex_;
  bool starting_ = true;
  std::string start_message_;
};

namespace {

// The path goes to the handler exactly as sent; the library would percent-decode it first.
std::size_t keep_escaped(void*, MHD_Connection*, char* text) { return std::strlen(text); }

void free_bytes(void* bytes) { delete static_cast<std::string*>(bytes); }

// A connection that sends nothing for this long is closed: the game's requests are short, and without it
// connections that stop half-way through a request would hold the library's connection slots for ever.
constexpr unsigned idle_connection_seconds = 5;

const std::string server_identification = fmt::format("{}/{}", product_name, product_version);

}  // namespace

void ServerThread::on_log(void* cls, const char* format, va_list args) {
  auto* self = static_cast<ServerThread*>(cls);
  std::lock_guard lock(self->log_mutex_);
  if (!self->starting_) return;
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, args);
  std::string message(buf);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // The first message names the failure; what follows are its consequences.
  if (self->start_message_.empty()) self->start_message_ = std::move(message);
}

std::expected<std::uint16_t, std::string> ServerThread::start() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;  // the system picks a free port
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  errno = 0;
  daemon_ = MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
                             &ServerThread::on_access, this,
                             // the logger first, or the library prints what comes before it
                             MHD_OPTION_EXTERNAL_LOGGER, &ServerThread::on_log, this, MHD_OPTION_SOCK_ADDR,
                             &address, MHD_OPTION_UNESCAPE_CALLBACK, &keep_escaped, nullptr,
                             MHD_OPTION_CONNECTION_TIMEOUT, idle_connection_seconds, MHD_OPTION_END);
  int start_errno = errno;
  std::lock_guard lock(log_mutex_);
  starting_ = false;
  if (daemon_ == nullptr) {
    if (!start_message_.empty()) return std::unexpected(std::move(start_message_));
    return std::unexpected(os_error_text(start_errno != 0 ? start_errno : EINVAL));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  if (info == nullptr || info->port == 0) return std::unexpected(std::string("bound port unknown"));
  return info->port;
}

MHD_Result ServerThread::on_access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                   const char*, const char*, std::size_t* upload_data_size,
                                   void** request_state) {
  // A response queued on the first call makes the library close the connection: answer on the next one.
  static int headers_seen;
  if (*request_state == nullptr) {
    *request_state = &headers_seen;
    return MHD_YES;
  }
  if (*upload_data_size != 0) {  // a request body is never read
    *upload_data_size = 0;
    return MHD_YES;
  }
  return static_cast<ServerThread*>(cls)->answer(connection, method, url);
}

MHD_Result ServerThread::answer(MHD_Connection* connection, const char* method, const char* target) {
  try {
    std::filesystem::path root = root_.copy();
    Response response = handler_(method, target, root);
    MHD_Response* reply = nullptr;
    if (auto* file = std::get_if<FileBody>(&response.body)) {
      // The library sends straight from the file (sendfile) and closes it when the response is done.
      reply = MHD_create_response_from_fd64(file->size, file->file.handle());
      if (reply != nullptr) file->file.release();
    } else {
      // The library sends these bytes with the head in one write and frees them when the response is done.
      auto* bytes = new std::string(std::move(std::get<std::string>(response.body)));
      reply = MHD_create_response_from_buffer_with_free_callback_cls(bytes->size(), bytes->data(),
                                                                     &free_bytes, bytes);
      if (reply == nullptr) delete bytes;
    }
    if (reply == nullptr) return MHD_NO;
    MHD_add_response_header(reply, "Server", server_identification.c_str());
    for (const auto& [name, value] : response.headers) {
      // The library frames the body itself from its size and puts that Content-Length after every other
      // header; a second one given here would go out as well, so the handler's is left to it.
      if (name == "Content-Length") continue;
      MHD_add_response_header(reply, name.c_str(), value.c_str());
    }
    MHD_Result queued = MHD_queue_response(connection, response.status, reply);
    MHD_destroy_response(reply);
    return queued;
  } catch (const std::exception&) {
    return MHD_NO;  // only this request is dropped; the connection closes
  }
}

std::expected<LocalServer, std::string> start_server(std::filesystem::path root, RequestHandler handler) {
  auto server = std::make_shared<ServerThread>(std::move(root), std::move(handler));
  auto port = server->start();
  if (!port) return std::unexpected(std::move(port.error()));
  return LocalServer{std::move(server), *port};
}

std::expected<LocalServer, std::string> start_local_server(std::filesystem::path root) {
  return start_server(std::move(root), handle_request);
}

}  // namespace valdrune::local_server
