// Drives the synchronisation's parts for the bench/sync_*.sh scripts, which time the same work done by
// standard tools side by side. Each command prints one line of figures.
//   sync_bench make-tree TREE MANIFEST FILES BYTES [FOLDERS]  random files (flat when FOLDERS is 0) and their
//                                                              manifest
//   sync_bench check TREE MANIFEST   load index + check_files + save index; also how many files the loaded
//                                    index held, how many the check hashed, how many entries were saved
//   sync_bench sync MANIFEST_URL     sync_client_files into the data folder; also the files and bytes that
//                                    arrived and the entries of the saved index (each a verified file)
// The data folders (index, download root) are found as start-up finds them, below XDG_DATA_HOME, which the
// scripts point at a temporary folder.
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "base/file_io.h"
#include "json/writer.h"
#include "shell/event_sink.h"
#include "store/settings_store.h"
#include "sync/file_check.h"
#include "sync/records.h"
#include "sync/synchronise.h"

namespace fs = std::filesystem;
using namespace valdrune;

namespace {

struct NullSink : shell::EventSink {
  void emit(std::string_view, std::string) override {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string hex(const unsigned char* bytes, unsigned length) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

int make_tree(const fs::path& tree, const fs::path& manifest_path, std::uint64_t files, std::uint64_t bytes,
              std::uint64_t folders) {
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  json::Writer w;
  w.begin_object().key("ok").boolean(true).key("version").string("bench").key("file_count").number(files);
  w.key("total_bytes").number(bytes).key("base_url").null().key("files").begin_array();
  for (std::uint64_t i = 0; i < files; ++i) {
    std::uint64_t size = bytes / files + (i < bytes % files ? 1 : 0);
    std::string name = "f" + std::to_string(i) + ".bin";
    std::string path = folders == 0 ? name : "d" + std::to_string(i % folders) + "/" + name;
    fs::create_directories((tree / path).parent_path());
    std::ofstream out(tree / path, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::uint64_t left = size; left > 0;) {
      auto n = std::min<std::uint64_t>(left, block.size() * 8);
      for (std::size_t k = 0; k < (n + 7) / 8; ++k) block[k] = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      EVP_DigestUpdate(ctx, block.data(), n);
      left -= n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    w.begin_object().key("path").string(path).key("size").number(size);
    w.key("sha256").string(hex(digest, length)).key("kind").string("asset").end_object();
  }
  w.end_array().end_object();
  std::ofstream(manifest_path, std::ios::binary) << w.text();
  return 0;
}

// How many of the files have an entry in the index that holds their size and digest.
std::size_t indexed(const sync::HashIndex& index, const std::vector<sync::ManifestFile>& files) {
  std::size_t n = 0;
  for (const auto& file : files) {
    const sync::HashIndexEntry* held = index.entries.find(file.path);
    n += held != nullptr && held->size == file.size && held->sha256 == file.sha256;
  }
  return n;
}

// The entries of `after` that `before` does not hold as they are: the files that the check hashed.
std::size_t changed(const sync::HashIndex& before, const sync::HashIndex& after) {
  std::size_t n = 0;
  for (const auto& [path, entry] : after.entries) {
    const sync::HashIndexEntry* held = before.entries.find(path);
    n += held == nullptr || !(*held == entry);
  }
  return n;
}

int check(const DataFolders& folders, const fs::path& tree, const fs::path& manifest_path) {
  auto text = read_file(manifest_path);
  auto manifest = text ? sync::parse_manifest(*text) : std::unexpected(text.error());
  if (!manifest) {
    std::fprintf(stderr, "manifest: %s\n", manifest.error().c_str());
    return 1;
  }
  (void)client_data_dir(folders);  // there as for the update check, whose download root lies below it
  sync::SharedIndex index;
  auto start = std::chrono::steady_clock::now();
  index.index = sync::load_hash_index(folders);
  double load = seconds_since(start);
  // Not timed: what the index held, to tell what the check had to do.
  auto before = index.index;
  std::size_t held = indexed(before, manifest->files);
  start = std::chrono::steady_clock::now();
  auto results = sync::check_files(nullptr, tree, manifest->files, index);
  double check = seconds_since(start);
  start = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(index.mutex);
    sync::save_hash_index(folders, index.index);
  }
  double save = seconds_since(start);
  std::size_t need = 0;
  for (const auto& r : results) need += r.needs_download ? 1 : 0;
  std::size_t saved = sync::load_hash_index(folders).entries.size();
  std::printf(
      "seconds %.3f files %zu need %zu indexed %zu hashed %zu saved %zu (load %.3f, check %.3f, save %.3f)\n",
      load + check + save, results.size(), need, held, changed(before, index.index), saved, load, check,
      save);
  return need == 0 ? 0 : 1;
}

int sync_files(const DataFolders& folders, const std::string& manifest_url) {
  (void)public_cache_dir(folders);
  long idle = peak_rss_kib();
  NullSink sink;
  auto start = std::chrono::steady_clock::now();
  auto report = sync::sync_client_files(sink, manifest_url, folders);
  double took = seconds_since(start);
  if (!report) {
    std::fprintf(stderr, "sync: %s\n", report.error().c_str());
    return 1;
  }
  long peak = peak_rss_kib();
  // Not timed: what arrived, and what the index records as verified.
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folders.public_cache)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    bytes += entry.file_size();
  }
  std::printf("seconds %.3f idle_rss_kib %ld peak_rss_kib %ld files %zu bytes %ju verified %zu\n", took, idle,
              peak, files, bytes, sync::load_hash_index(folders).entries.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args[0] == "make-tree")
    return make_tree(args[1], args[2], std::stoull(args[3]), std::stoull(args[4]),
                     args.size() > 5 ? std::stoull(args[5]) : 100);
  if (args.size() == 3 && args[0] == "check") return check(find_data_folders(), args[1], args[2]);
  if (args.size() == 2 && args[0] == "sync") return sync_files(find_data_folders(), args[1]);
  std::fprintf(
      stderr,
      "usage: sync_bench make-tree TREE MANIFEST FILES BYTES [FOLDERS] | check TREE MANIFEST | sync URL\n");
  return 2;
}
