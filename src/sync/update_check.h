// check_client_updates' body: is the local client complete and current?
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings.h"
#include "sync/http_client.h"
#include "sync/report.h"

namespace shell {
class EventSink;
}

namespace valdrune::sync {

// <client data folder>/cache/local_version.txt (asking for it creates the public cache folder).
std::filesystem::path local_version_path();
// Trimmed of Unicode white space; empty when missing, unreadable or not UTF-8.
std::string read_local_version();
// The version, bare, as the file's whole content; the OS error text on failure.
std::expected<void, std::string> write_local_version(std::string_view version);

std::expected<UpdateReport, std::string> check_updates(shell::EventSink& sink, ClientSettings settings,
                                                       const HttpOptions& options = {});

}  // namespace valdrune::sync
