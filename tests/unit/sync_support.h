// Helpers of the synchronisation tests: the fake game server as a subprocess, a recording event sink, and
// a clean data folder per test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "shell/event_sink.h"
#include "store/settings_store.h"
#include "sync/http_client.h"

// Passed to posix_spawnp so the fake server inherits the test's environment.
extern char** environ;

namespace valdrune::sync::testing {

namespace fs = std::filesystem;

// Stores every event under a mutex, since emits may come from several sync workers; events()
// returns a copy taken under the lock.
class Recorder : public shell::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Expects every event to be "sync-progress" and parses each payload; a payload that is not JSON
  // throws.
  std::vector<nlohmann::json> payloads() const {
    std::vector<nlohmann::json> out;
    for (const auto& [name, payload] : events()) {
      EXPECT_EQ(name, "sync-progress");
      out.push_back(nlohmann::json::parse(payload));
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

inline void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lower-case hex SHA-256, two characters per digest byte, 64 in all.
inline std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

inline std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
 public:
  // mkdtemp fills in the XXXXXX inside the buffer and creates the folder. The destructor removes
  // it with its contents, ignoring errors.
  TempDir() {
    std::string base = (fs::temp_directory_path() / "valdrune-sync-XXXXXX").string();
    path_ = mkdtemp(base.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the Python fake game server over folder with extra options. The child's stdout is the write
// end of a pipe. The constructor blocks until the first line, which holds the port, so the server
// is listening once construction returns.
class FakeServer {
 public:
  explicit FakeServer(const fs::path& folder, std::vector<std::string> options = {}) {
    // Debian's interpreter directly: a version manager's shim on PATH costs a second per start.
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args{python, VALDRUNE_FAKE_GAME_SERVER, folder.string()};
    for (auto& o : options) args.push_back(std::move(o));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end is closed so that read hits end-of-file if the child dies
    // silently, instead of blocking; stoi then throws on the empty line.
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    port_ = std::stoi(line);
  }
  // SIGTERM, then waitpid, so the child is reaped before the next server starts.
  ~FakeServer() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string manifest_url() const { return base() + "/api.php"; }
  // Reads the server's /__stats counters, such as file_requests, max_concurrent and paths, through
  // a client built by the code under test.
  nlohmann::json stats() const {
    auto client = build_http_client();
    auto ok = (*client)->get_body(base() + "/__stats", "stats");
    return nlohmann::json::parse(ok.value());
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A one-second timeout keeps the timeout tests fast.
inline const HttpOptions short_timeout{std::chrono::milliseconds(1000)};

// Every test starts with empty data folders of its own; SetUp empties them again.
class SyncTest : public ::testing::Test {
 protected:
  // Only the contents of home are removed, not home itself, so tests that call SetUp again
  // mid-test get fresh folders at the same paths. root is the public cache folder derived from
  // them.
  void SetUp() override {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.path(), ec)) fs::remove_all(entry.path(), ec);
    root = public_cache_dir(folders);
  }
  TempDir home;  // stands for the local application data
  DataFolders folders = DataFolders::below(home.path());
  fs::path root;
};

}  // namespace valdrune::sync::testing
