// The anchor of the start-up benchmark: the shell's bare web view, one 920 x 680 window loading an empty page
// of the app scheme whose only script makes one command call (measured from outside, like the launcher's
// first call, by first_reply_shim). The call is refused (no grants), which is still a full round trip.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include "shell/acl_manifest.h"
#include "shell/builder.h"
#include "shell/context.h"
#include "shell/opener.h"

namespace {

constexpr std::string_view kEmptyPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
    "<script>window.__SHELL_INTERNALS__.invoke(\"loaded\", {}).catch(() => {});</script></body></html>";

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace

int main() {
  static const std::vector<std::uint8_t> page = compress(kEmptyPage);
  auto assets = std::make_shared<shell::AssetTable>();
  assets->files.emplace("/index.html", std::span<const std::uint8_t>(page));

  shell::WindowConfig window;
  window.label = "main";
  window.url = {shell::WindowUrl::Kind::app, "index.html"};
  window.title = "Empty page";
  window.width = 920;
  window.height = 680;
  window.center = true;

  shell::Context context;
  context.config.product_name = "EmptyPageBench";
  context.config.identifier = "example.bench.empty";
  context.config.windows = {window};
  context.config.with_global_api = true;
  context.package.name = "EmptyPageBench";
  context.package.version = shell::SemVer::parse("0.0.1").value();
  context.grants = std::make_shared<shell::acl::CommandGrantTable>(
      shell::acl::GrantMap{}, shell::acl::GrantMap{}, std::map<std::uint64_t, shell::acl::ScopeEntry>{},
      std::map<std::string, shell::acl::ScopeEntry, std::less<>>{});
  context.assets = assets;
  context.global_scripts = {std::string(shell::global_api_script()),
                            std::string(shell::opener::global_api_script())};
  context.default_window_icon = shell::Icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xff)};

  shell::Builder builder;
  builder.invoke_handler([](shell::Invoke&) { return false; });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
    return 1;
  }
  app->run();
}
