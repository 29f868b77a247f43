// Reading the hash index and the manifest through the records against a bare simdjson walk over the same
// bytes, and writing the index, for bench/json_read.sh. Each command prints one line of figures.
//   make INDEX MANIFEST ENTRIES FILES      the two documents, of that many index entries and files
//   records index|manifest FILE ROUNDS     parse_hash_index or parse_manifest of the bytes in memory
//   simdjson FILE ROUNDS                   simdjson's on-demand parser visiting every value
//   write-index FILE ROUNDS                hash_index_to_json of the index that FILE holds
// Each prints the first run's time (cold) and the fastest of the later ones (warm; ROUNDS of 3 or more), and
// the first run's peak memory above the process's size before it, the document already read.
#include <malloc.h>
#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <simdjson.h>

#include "base/file_io.h"
#include "json/writer.h"
#include "sync/records.h"

using namespace valdrune;

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long current_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// The first of `rounds` runs of `work` (which returns the entries it found, and keeps what it made until
// `discard`) is cold: the memory it takes is new
// to the process, and on some machines mapping it costs more than the work. From then on the allocator keeps
// what is freed, as the bare walk's parser keeps its buffers, and the fastest later run is the warm figure.
// The entries and the memory figures are the first run's.
struct Timing {
  double cold_seconds = 0;
  double seconds = 1e30;
  std::size_t entries = 0;
  long before_kib = 0;
  long peak_kib = 0;
};

Timing time_rounds(
    int rounds, const std::function<std::size_t()>& work, const std::function<void()>& discard = [] {}) {
  Timing t;
  t.before_kib = current_rss_kib();
  for (int round = 0; round < rounds; ++round) {
    discard();  // what the round before made is given back untimed
    auto start = std::chrono::steady_clock::now();
    std::size_t entries = work();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (round == 0) {
      t.cold_seconds = took;
      t.entries = entries;
      t.peak_kib = peak_rss_kib();
      mallopt(M_MMAP_MAX, 0);  // large blocks from the heap too, which keeps them
      mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    } else {
      t.seconds = std::min(t.seconds, took);
    }
  }
  return t;
}

void print(const Timing& t, std::size_t bytes) {
  std::printf(
      "seconds %.4f cold_seconds %.4f entries %zu mb_per_s %.0f cold_mb_per_s %.0f bytes %zu before_kib %ld "
      "peak_kib %ld\n",
      t.seconds, t.cold_seconds, t.entries, static_cast<double>(bytes) / t.seconds / 1e6,
      static_cast<double>(bytes) / t.cold_seconds / 1e6, bytes, t.before_kib, t.peak_kib);
}

std::string random_hex(std::mt19937_64& random) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (auto& c : out) c = digits[random() & 15];
  return out;
}

// The paths of the sync benchmarks' trees: a hundred folders, numbered files.
std::string path_of(std::uint64_t i) {
  return "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".bin";
}

int make(const std::string& index_file, const std::string& manifest_file, std::uint64_t entries,
         std::uint64_t files) {
  std::mt19937_64 random(42);
  sync::HashIndex index;
  for (std::uint64_t i = 0; i < entries; ++i)
    index.entries[path_of(i)] = {1024 + random() % 4096,
                                 1'700'000'000 + static_cast<std::int64_t>(random() % 1'000'000),
                                 random_hex(random)};
  std::ofstream(index_file, std::ios::binary) << sync::hash_index_to_json(index);
  json::Writer w;
  std::uint64_t total = 0;
  w.begin_object().key("ok").boolean(true).key("version").string("bench").key("file_count").number(files);
  w.key("total_bytes").number(files * 2048).key("base_url").null().key("files").begin_array();
  for (std::uint64_t i = 0; i < files; ++i) {
    std::uint64_t size = random() % 4096;
    total += size;
    w.begin_object().key("path").string(path_of(i)).key("size").number(size);
    w.key("sha256").string(random_hex(random)).key("kind").string("asset").end_object();
  }
  w.end_array().end_object();
  std::ofstream(manifest_file, std::ios::binary) << w.text();
  return 0;
}

std::string read_or_exit(const std::string& path) {
  auto text = read_file(path);
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), text.error().c_str());
    std::exit(1);
  }
  return std::move(*text);
}

int records(const std::string& which, const std::string& file, int rounds) {
  auto text = read_or_exit(file);
  std::optional<std::expected<sync::HashIndex, std::string>> index;
  std::optional<std::expected<sync::Manifest, std::string>> manifest;
  auto timing = time_rounds(
      rounds,
      [&]() -> std::size_t {
        if (which == "index") {
          index = sync::parse_hash_index(text);
          return *index ? (*index)->entries.size() : 0;
        }
        manifest = sync::parse_manifest(text);
        return *manifest ? (*manifest)->files.size() : 0;
      },
      [&] { index.reset(), manifest.reset(); });
  if (index && !*index) return std::fprintf(stderr, "%s: %s\n", file.c_str(), (*index).error().c_str()), 1;
  if (manifest && !*manifest)
    return std::fprintf(stderr, "%s: %s\n", file.c_str(), (*manifest).error().c_str()), 1;
  print(timing, text.size());
  return 0;
}

// Every value visited and read (strings unescaped, numbers converted); the members of the top-level
// object's "entries" or elements of its "files" counted.
void visit(simdjson::ondemand::value value, std::size_t& sink) {
  switch (value.type()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : value.get_object()) {
        sink += field.unescaped_key().value().size();
        visit(field.value(), sink);
      }
      break;
    case simdjson::ondemand::json_type::array:
      for (auto element : value.get_array()) visit(element.value(), sink);
      break;
    case simdjson::ondemand::json_type::string:
      sink += value.get_string().value().size();
      break;
    case simdjson::ondemand::json_type::number:
      sink += static_cast<std::size_t>(value.get_number().value().get_double());
      break;
    case simdjson::ondemand::json_type::boolean:
      sink += value.get_bool().value();
      break;
    case simdjson::ondemand::json_type::null:
      sink += value.is_null();
      break;
  }
}

int bare_walk(const std::string& file, int rounds) {
  auto text = read_or_exit(file);
  simdjson::padded_string padded(text);  // the copy with the parser's padding is not timed
  simdjson::ondemand::parser parser;
  std::size_t sink = 0;
  auto timing = time_rounds(rounds, [&] {
    std::size_t entries = 0;
    simdjson::ondemand::document document = parser.iterate(padded);
    for (auto field : document.get_object()) {
      std::string_view key = field.unescaped_key();
      simdjson::ondemand::value value = field.value();
      if (key == "entries") {
        for (auto entry : value.get_object()) {
          ++entries;
          visit(entry.value(), sink);
        }
      } else if (key == "files") {
        for (auto element : value.get_array()) {
          ++entries;
          visit(element.value(), sink);
        }
      } else {
        visit(value, sink);
      }
    }
    return entries;
  });
  print(timing, text.size());
  return sink == 0 ? 1 : 0;
}

int write_index(const std::string& file, int rounds) {
  auto text = read_or_exit(file);
  auto index = sync::parse_hash_index(text);
  if (!index) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), index.error().c_str());
    return 1;
  }
  auto written = sync::hash_index_to_json(*index);
  if (auto again = sync::parse_hash_index(written); !again || *again != *index) {
    std::fprintf(stderr, "the written index does not read back the same\n");
    return 1;
  }
  auto timing = time_rounds(rounds, [&]() -> std::size_t {
    return sync::hash_index_to_json(*index).size() == written.size() ? index->entries.size() : 0;
  });
  print(timing, written.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "make")
    return make(args[1], args[2], std::stoull(args[3]), std::stoull(args[4]));
  if (args.size() == 4 && args[0] == "records") return records(args[1], args[2], std::stoi(args[3]));
  if (args.size() == 3 && args[0] == "simdjson") return bare_walk(args[1], std::stoi(args[2]));
  if (args.size() == 3 && args[0] == "write-index") return write_index(args[1], std::stoi(args[2]));
  std::fprintf(
      stderr,
      "usage: json_read_bench make INDEX MANIFEST ENTRIES FILES | records index|manifest FILE ROUNDS |"
      " simdjson FILE ROUNDS | write-index FILE ROUNDS\n");
  return 2;
} catch (const simdjson::simdjson_error& e) {
  std::fprintf(stderr, "simdjson: %s\n", e.what());
  return 1;
}
