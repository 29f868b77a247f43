// The HTTP client and the download workers against any reply: a loopback server answers every request with
// the input's bytes, redirects to any host included (it is the proxy of every request). Invariant: the
// process lives; each file ends either in place with its manifest's bytes and in the index, or with exactly
// one error text of its own and its old content; no temporary file stays; nothing outside the download root
// changes.
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "raw_reply_server.h"
#include "shell/event_sink.h"
#include "sync/download.h"
#include "sync/sha256.h"
#include "sync/synchronise.h"

namespace {

namespace fs = std::filesystem;
using namespace valdrune::sync;
using valdrune::fuzz::check;

class NoPages : public shell::EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

std::string digest_of(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes.data(), bytes.size());
  return sha.hex_digest();
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out[e.path().string()] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
                             : e.is_directory() ? "/"
                                                : read_all(e.path());
  return out;
}

struct Setting {
  fs::path base;
  fs::path root;     // the download root
  fs::path outside;  // beside it, with a file and a link into it from the root
  valdrune::testing_support::RawReplyServer server;
  std::shared_ptr<HttpClient> client;
  std::string manifest_url;
  std::vector<ManifestFile> files;
  std::map<std::string, std::string> outside_before;

  Setting() {
    std::string name = (fs::temp_directory_path() / "valdrune-fuzz-http-XXXXXX").string();
    base = ::mkdtemp(name.data());
    root = base / "root";
    outside = base / "outside";
    fs::create_directories(outside);
    write_all(outside / "victim", "keep me");
    outside_before = snapshot(outside);
    // Every request goes to the server, wherever a redirect points.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy"})
      ::setenv(proxy, server.origin().c_str(), 1);
    for (const char* exempt : {"no_proxy", "NO_PROXY"}) ::unsetenv(exempt);
    client = build_http_client({std::chrono::milliseconds(5000)}).value();
    manifest_url = server.origin() + "/api.php";
    files = {{"a.bin", 4, digest_of("abcd"), "asset"},
             {"d/e f.bin", 5, digest_of("hello"), "asset"},
             {"link/x.bin", 4, digest_of("abcd"), "asset"}};
  }
  ~Setting() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

Setting& setting() {
  static Setting s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& s = setting();
  fs::remove_all(s.root);
  fs::create_directories(s.root / "d");
  write_all(s.root / "a.bin", "old!");
  fs::create_symlink(s.outside, s.root / "link");
  s.server.set_reply({std::string(valdrune::fuzz::as_text(data, size))});

  NoPages pages;
  auto jobs = std::make_shared<DownloadShared::Jobs>();
  jobs->list = s.files;
  DownloadShared shared{
      .jobs = jobs,
      .http_client = s.client,
      .manifest_url = s.manifest_url,
      .root = s.root,
      .hash_index = std::make_shared<SharedIndex>(),
      .downloaded_bytes = std::make_shared<std::atomic<std::uint64_t>>(0),
      .done_files = std::make_shared<std::atomic<std::uint64_t>>(0),
      .errors = std::make_shared<DownloadShared::Errors>(),
      .total_bytes = 13,
      .total_files = s.files.size(),
      .app = &pages,
  };
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < worker_count(s.files.size()); ++i)
    workers.emplace_back(download_worker, shared);
  for (auto& w : workers) w.join();

  const auto& errors = shared.errors->list;
  const auto& index = shared.hash_index->index.entries;
  check(index.size() + errors.size() == s.files.size(), "every file ends verified or with one error");
  for (const auto& file : s.files) {
    auto target = target_path(s.root, file.path).value();
    std::size_t own = 0;
    for (const auto& e : errors)
      own += e.starts_with(file.path + ": ") || e.starts_with("Hash mismatch f\u00fcr " + file.path + ": ");
    if (index.contains(file.path)) {
      check(own == 0, "a verified file has no error", file.path);
      check(digest_of(read_all(target)) == file.sha256, "a file in place has its manifest's bytes",
            file.path);
    } else {
      check(own == 1, "a failed file has exactly one error of its own", file.path);
      bool old = file.path == "a.bin" ? read_all(target) == "old!" : !fs::exists(fs::symlink_status(target));
      check(old, "a failed file keeps its old content", file.path);
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(s.root))
    check(e.path().extension() != ".partial", "no temporary file stays", e.path().string());
  check(snapshot(s.outside) == s.outside_before, "nothing outside the download root changes");
  return 0;
}
