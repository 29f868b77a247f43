/*
 * Starts the local asset server at most once per AppState and gives out its port. The server's
 * origin text is built from that port.
 */
#include "app/app_state.h"

#include <fmt/format.h>

#include "store/settings_store.h"

namespace valdrune {

std::expected<std::uint16_t, std::string> ensure_local_server(AppState& state) {
  return ensure_local_server(
      state, [&state] { return local_server::start_local_server(public_cache_dir(state.folders)); });
}

std::expected<std::uint16_t, std::string> ensure_local_server(AppState& state,
                                                              const LocalServerStarter& start) {
  auto slot = state.server.lock();
  // A server already recorded is reused, and start is not called.
  if (*slot) return (*slot)->port;
  auto started = start();
  if (!started) return std::unexpected(std::move(started.error()));
  *slot = std::move(*started);
  return (*slot)->port;
}

// The loopback address is written as a number, and the port goes straight into the text.
std::string local_asset_origin_text(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}", port); }

}  // namespace valdrune
