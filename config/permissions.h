// The launcher's permission data: its own command manifest and the one capability that grants the
// launcher's and the shell plug-ins' commands to the windows `main` and `game`.
#pragma once

#include <expected>
#include <string>

#include "shell/acl_manifest.h"

namespace valdrune::config {

// The manifest of the launcher's own commands, kept under shell::acl::app_manifest_key.
shell::acl::Manifest app_acl_manifest();

shell::acl::Capability launcher_capability();

// The shell's plug-in manifests together with the launcher's own.
shell::acl::ManifestMap permission_manifests();

// The grant table the shell checks every page call against.
std::expected<shell::acl::CommandGrantTable, std::string> resolve_permissions();

}  // namespace valdrune::config
