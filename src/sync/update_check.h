// check_client_updates' body: is the local client complete and current?
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/data_folders.h"
#include "sync/http_client.h"
#include "sync/report.h"

namespace shell {
class EventSink;
}

namespace valdrune::sync {

// local_version.txt trimmed of Unicode white space; empty when missing, unreadable or not UTF-8.
std::string read_local_version(const DataFolders& folders);
// The version, bare, as the file's whole content; the OS error text on failure.
std::expected<void, std::string> write_local_version(const DataFolders& folders, std::string_view version);

// Reads and writes the hash index and local_version.txt in the turn at the client files (see plan_sync), once
// the versions disagree.
std::expected<UpdateReport, std::string> check_updates(shell::EventSink& sink, std::string_view manifest_url,
                                                       const DataFolders& folders,
                                                       const HttpOptions& options = {});

}  // namespace valdrune::sync
