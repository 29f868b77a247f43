// The local asset server's answer to a request target: whatever the target, a served body is one of the files
// below the root. Beside the root lie a file and a folder whose name starts with the root's, which must never
// be served, and inside it links to them, which must not lead there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "check.h"
#include "local_server/request.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path base;
  fs::path root;
  std::vector<std::string> served_contents;
};

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Made once per process and never destroyed, so that the exit handler can still remove it.
const Tree& tree() {
  static const Tree* made = [] {
    std::string base = (fs::temp_directory_path() / "valdrune-fuzz-XXXXXX").string();
    valdrune::fuzz::check(mkdtemp(base.data()) != nullptr, "a temporary folder for the served tree");
    auto* t = new Tree{base, fs::path(base) / "public", {}};
    for (const auto& [name, content] :
         std::vector<std::pair<std::string, std::string>>{{"index.html", "inside: index"},
                                                          {"Models/Ship.GLB", "inside: ship"},
                                                          {"a b/c%20d.txt", "inside: spaced"},
                                                          {"\xc3\xa4/\xc3\xb6.json", "inside: umlauts"}}) {
      write(t->root / name, content);
      t->served_contents.push_back(content);
    }
    write(t->base / "secret.txt", "outside: secret");
    write(t->base / "public-sibling" / "index.html", "outside: sibling");
    fs::create_symlink("../secret.txt", t->root / "secret.txt");
    fs::create_symlink(t->base / "public-sibling", t->root / "Sibling");
    fs::create_symlink("Models/Ship.GLB", t->root / "ship-link.glb");
    std::atexit([] { fs::remove_all(tree().base); });
    return t;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& t = tree();
  auto target = valdrune::fuzz::as_text(data, size);
  auto response = valdrune::local_server::handle_request("GET", target, t.root);
  if (response.status != 200) return 0;
  std::string body;
  if (auto* bytes = std::get_if<std::string>(&response.body)) {
    body = *bytes;
  } else {
    auto& file = std::get<valdrune::local_server::FileBody>(response.body);
    body.resize(file.size);
    auto n = file.file.read_some(body.data(), body.size());
    body.resize(n ? *n : 0);
  }
  bool inside = false;
  for (const auto& content : t.served_contents) inside = inside || body == content;
  valdrune::fuzz::check(inside, "only files below the root are served", body);
  return 0;
}
