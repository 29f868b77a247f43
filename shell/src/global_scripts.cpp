/*
 * Exposes the embedded page scripts for the global API and for the opener API.
 */
#include "shell/context.h"
#include "shell/opener.h"
#include "src/page_scripts.h"

namespace shell {

std::string_view global_api_script() { return scripts::global_api; }

std::string_view opener::global_api_script() { return scripts::opener_api; }

}  // namespace shell
